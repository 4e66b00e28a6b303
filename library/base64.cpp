#include "library/base64.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace brixom::library {
namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Values of the decoding table beside the sextets 0 to 63. Every one of them
// has a bit of 0xC0 set, so four clean characters OR together below 64.
constexpr std::uint8_t kSkip = 0x80;  // CR, LF
constexpr std::uint8_t kPad = 0x81;   // '='
constexpr std::uint8_t kBad = 0xFF;

constexpr std::array<std::uint8_t, 256> decodeTable = [] {
  std::array<std::uint8_t, 256> t{};
  t.fill(kBad);
  for (std::uint8_t i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = i;
  t['\r'] = kSkip;
  t['\n'] = kSkip;
  t['='] = kPad;
  return t;
}();

std::uint8_t sextet(char c) { return decodeTable[static_cast<unsigned char>(c)]; }

}  // namespace

std::expected<std::string, Base64Error> decodeBase64(std::string_view text) {
  const char* in = text.data();
  const std::size_t n = text.size();
  std::optional<Base64Error> error;

  // Every 3 bytes written stand for 4 characters read (pads included), so
  // n / 4 * 3 bytes always suffice.
  std::string out;
  out.resize_and_overwrite(n / 4 * 3, [&](char* dst, std::size_t) -> std::size_t {
    char* const start = dst;
    const auto put3 = [&](std::uint32_t v) {
      dst[0] = static_cast<char>(v >> 16);
      dst[1] = static_cast<char>(v >> 8);
      dst[2] = static_cast<char>(v);
      dst += 3;
    };
    std::size_t i = 0;
    std::uint32_t acc = 0;
    int count = 0;  // characters of the current group read so far
    while (i < n) {
      if (count == 0) {
        // Fast path: whole groups of four alphabet characters.
        while (n - i >= 4) {
          const std::uint32_t a = sextet(in[i]), b = sextet(in[i + 1]), c = sextet(in[i + 2]),
                              d = sextet(in[i + 3]);
          if ((a | b | c | d) >= 64) break;
          put3(a << 18 | b << 12 | c << 6 | d);
          i += 4;
        }
        if (i == n) break;
      }
      const std::uint8_t v = sextet(in[i++]);
      if (v < 64) {
        acc = acc << 6 | v;
        if (++count == 4) {
          put3(acc);
          acc = 0;
          count = 0;
        }
      } else if (v == kSkip) {
        continue;
      } else if (v == kPad) {
        if (count < 2) {
          error = Base64Error::misplacedPad;
          return 0;
        }
        // Two characters need a second pad, three need none; after that only
        // CR and LF may follow.
        int padsWanted = 3 - count;
        for (; i < n; ++i) {
          const std::uint8_t w = sextet(in[i]);
          if (w == kSkip) continue;
          if (w == kPad && padsWanted > 0) {
            --padsWanted;
            continue;
          }
          if (w == kBad) {
            error = Base64Error::badCharacter;
          } else {
            error = padsWanted > 0 ? Base64Error::incompleteGroup : Base64Error::dataAfterPad;
          }
          return 0;
        }
        if (padsWanted > 0) {
          error = Base64Error::incompleteGroup;
          return 0;
        }
        // Leftover bits below the last whole byte are dropped unchecked.
        if (count == 2) {
          *dst++ = static_cast<char>(acc >> 4);
        } else {
          *dst++ = static_cast<char>(acc >> 10);
          *dst++ = static_cast<char>(acc >> 2);
        }
        return static_cast<std::size_t>(dst - start);
      } else {
        error = Base64Error::badCharacter;
        return 0;
      }
    }
    if (count != 0) {
      error = Base64Error::incompleteGroup;
      return 0;
    }
    return static_cast<std::size_t>(dst - start);
  });
  if (error) return std::unexpected(*error);
  return out;
}

std::string encodeBase64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  const auto byte = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
  };
  std::size_t i = 0;
  for (; bytes.size() - i >= 3; i += 3) {
    const std::uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    const std::uint32_t v = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 63];
    out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace brixom::library
