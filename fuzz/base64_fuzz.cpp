// Strict base64 decoding and the encoder.
//
// The input is taken twice: as text to decode, and as bytes to encode.
// - Text: the decoder agrees with a plain model of the rules (which texts it
//   refuses and why), and what it decodes re-encodes to the canonical form of
//   the text: CR and LF removed, leftover bits of the last group cleared.
// - Bytes: encoding then decoding gives them back, also with CR LF line
//   breaks put in anywhere.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "check.hpp"
#include "library/base64.hpp"

using brixom::fuzz::printable;
using brixom::library::Base64Error;
using brixom::library::decodeBase64;
using brixom::library::encodeBase64;

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int valueOf(char c) {
  const auto at = alphabet.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

std::string withoutLineBreaks(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

// The rules, read off the text with its line breaks removed, one character
// at a time: the first error met, or nothing.
std::optional<Base64Error> modelError(std::string_view s) {
  std::size_t inGroup = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c != '=') {
      if (valueOf(c) < 0) return Base64Error::badCharacter;
      inGroup = (inGroup + 1) % 4;
      continue;
    }
    if (inGroup < 2) return Base64Error::misplacedPad;
    std::size_t padsWanted = 4 - inGroup - 1;  // this '=' is the first
    for (++i; i < s.size(); ++i) {
      if (s[i] == '=' && padsWanted > 0) {
        --padsWanted;
        continue;
      }
      if (s[i] != '=' && valueOf(s[i]) < 0) return Base64Error::badCharacter;
      return padsWanted > 0 ? Base64Error::incompleteGroup : Base64Error::dataAfterPad;
    }
    return padsWanted > 0 ? std::optional(Base64Error::incompleteGroup) : std::nullopt;
  }
  return inGroup == 0 ? std::nullopt : std::optional(Base64Error::incompleteGroup);
}

// A decodable text in canonical form: the bits below the last whole byte
// cleared ("QR==" becomes "QQ==").
std::string canonical(std::string s) {
  if (s.ends_with("==")) {
    char& c = s[s.size() - 3];
    c = alphabet[valueOf(c) & ~15];
  } else if (s.ends_with("=")) {
    char& c = s[s.size() - 2];
    c = alphabet[valueOf(c) & ~3];
  }
  return s;
}

void checkText(std::string_view text) {
  const std::string plain = withoutLineBreaks(text);
  auto decoded = decodeBase64(text);
  const auto expected = modelError(plain);
  CHECK(decoded.has_value() == !expected.has_value(), "decoding disagrees with the rules for " + printable(text));
  if (!decoded) {
    CHECK(decoded.error() == *expected, "another error (" + std::to_string(static_cast<int>(decoded.error())) +
                                             ") than the rules give for " + printable(text));
    return;
  }
  const std::size_t pads = plain.ends_with("==") ? 2 : plain.ends_with("=") ? 1 : 0;
  CHECK(decoded->size() == plain.size() / 4 * 3 - pads, "decoded to the wrong length: " + printable(text));
  CHECK(encodeBase64(*decoded) == canonical(plain), "does not re-encode to its canonical form: " + printable(text));
}

void checkBytes(std::string_view bytes) {
  const std::string encoded = encodeBase64(bytes);
  CHECK(encoded.size() == (bytes.size() + 2) / 3 * 4);
  auto back = decodeBase64(encoded);
  CHECK(back.has_value() && *back == bytes, "encoded bytes do not decode back");

  // Line breaks anywhere, as mail and PEM put them, change nothing.
  const std::size_t every = bytes.empty() ? 1 : static_cast<unsigned char>(bytes[0]) % 80 + 1;
  std::string broken;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (i % every == 0) broken += (i / every) % 3 == 0 ? "\n" : "\r\n";
    broken += encoded[i];
  }
  broken += "\r\n";
  auto again = decodeBase64(broken);
  CHECK(again.has_value() && *again == bytes, "line breaks changed the bytes: " + printable(broken));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkText(input);
  checkBytes(input);
  return 0;
}
