/*
 * Case mapping, white-space tests and UTF-8 encoding and decoding over code points. ASCII is
 * handled directly; other code points are looked up by binary search in sorted tables from
 * core/unicode_tables.inc. The string functions walk UTF-8 with decodeUtf8, which reads each
 * invalid byte as U+FFFD of size 1, so every loop advances.
 */
#include "core/unicode.hpp"

#include <algorithm>
#include <cstdint>
#include <span>

namespace brixom::unicode {
namespace {

// Code points first..last where every stride-th one, counting from first, maps to itself plus
// delta.
struct CaseRun {
  char32_t first;
  char32_t last;
  std::int32_t delta;
  std::uint32_t stride;
};

struct SpaceRange {
  char32_t first;
  char32_t last;
};

#include "core/unicode_tables.inc"

// Needs runs sorted by first and not overlapping. With a run {0x100, 0x12F, +1, 2}, 0x104 maps to
// 0x105, while 0x105 (off the stride) and 0x130 (past last) stay as they are.
char32_t mapByRuns(std::span<const CaseRun> runs, char32_t c) {
  // The last run that starts at or before c.
  auto it = std::upper_bound(runs.begin(), runs.end(), c,
                             [](char32_t v, const CaseRun& r) { return v < r.first; });
  if (it == runs.begin()) return c;
  const CaseRun& run = *--it;
  if (c > run.last || (c - run.first) % run.stride != 0) return c;
  // Widened to 64 bits so a negative delta is added with its sign.
  return static_cast<char32_t>(static_cast<std::int64_t>(c) + run.delta);
}

constexpr bool isAsciiUpper(unsigned char b) { return b >= 'A' && b <= 'Z'; }
constexpr char asciiLower(unsigned char b) {
  return static_cast<char>(isAsciiUpper(b) ? b + ('a' - 'A') : b);
}
constexpr bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The code point at `pos`; U+FFFD for an invalid byte.
char32_t codePointAt(std::string_view s, std::size_t& pos) {
  Decoded d = decodeUtf8(s, pos);
  pos += d.size;
  return d.cp;
}

}  // namespace

char32_t simpleFold(char32_t c) {
  if (c < 0x80) return isAsciiUpper(static_cast<unsigned char>(c)) ? c + ('a' - 'A') : c;
  return mapByRuns(foldRuns, c);
}

char32_t simpleLower(char32_t c) {
  if (c < 0x80) return isAsciiUpper(static_cast<unsigned char>(c)) ? c + ('a' - 'A') : c;
  return mapByRuns(lowerRuns, c);
}

bool isWhiteSpace(char32_t c) {
  // Tab through carriage return also takes in line feed, vertical tab and form feed.
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
  auto it = std::upper_bound(std::begin(whiteSpaceRanges), std::end(whiteSpaceRanges), c,
                             [](char32_t v, const SpaceRange& r) { return v < r.first; });
  return it != std::begin(whiteSpaceRanges) && c <= (it - 1)->last;
}

// Needs pos < s.size(). C3 A9 gives 0x03 << 6 | 0x29 = U+00E9 with size 2. A lead byte 80–C1 or
// F5–FF, a sequence cut short by the end of s, or a bad continuation byte gives U+FFFD, size 1,
// valid false.
Decoded decodeUtf8(std::string_view s, std::size_t pos) {
  constexpr Decoded invalid{replacement, 1, false};
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[pos + i]); };
  const unsigned char b0 = byte(0);
  if (b0 < 0x80) return {b0, 1, true};

  std::size_t size = 0;
  char32_t cp = 0;
  // The allowed range of the second byte excludes overlong forms (E0, F0),
  // surrogates (ED) and values above U+10FFFF (F4).
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    size = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    size = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    size = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return invalid;
  }
  if (s.size() - pos < size) return invalid;
  // E0 80 80 (an overlong U+0000) and ED A0 80 (the surrogate U+D800) fail here.
  if (byte(1) < lo || byte(1) > hi) return invalid;
  for (std::size_t i = 1; i < size; ++i) {
    if (!isContinuation(byte(i))) return invalid;
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  return {cp, size, true};
}

void appendUtf8(std::string& out, char32_t c) {
  // Surrogates and values above U+10FFFF have no UTF-8 form, so U+FFFD is written instead.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = replacement;
  const auto put = [&](unsigned v) { out.push_back(static_cast<char>(v)); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

// Two ASCII bytes are compared lowercased; otherwise one code point is taken from each side and
// simple-folded. The strings match only when both run out together.
bool equalFold(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[j]);
    if (ca < 0x80 && cb < 0x80) {
      if (asciiLower(ca) != asciiLower(cb)) return false;
      ++i;
      ++j;
      continue;
    }
    if (simpleFold(codePointAt(a, i)) != simpleFold(codePointAt(b, j))) return false;
  }
  return i == a.size() && j == b.size();
}

std::string toLower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(asciiLower(b));
      ++i;
    } else {
      appendUtf8(out, simpleLower(codePointAt(s, i)));
    }
  }
  return out;
}

std::string_view trimSpace(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    Decoded d = decodeUtf8(s, begin);
    if (!d.valid || !isWhiteSpace(d.cp)) break;
    begin += d.size;
  }
  std::size_t end = s.size();
  while (end > begin) {
    // Back up to the lead byte of the last sequence; it counts only when it
    // decodes to exactly the bytes up to `end`.
    std::size_t lead = end - 1;
    // Backing up at most three continuation bytes reaches the lead of a four-byte sequence, never
    // past begin. For a trailing E3 80 80, lead moves back to E3 and the three-byte decode ends
    // exactly at end; cutting s at end keeps the decode from reading past it.
    while (lead > begin && end - lead < 4 && isContinuation(static_cast<unsigned char>(s[lead])))
      --lead;
    Decoded d = decodeUtf8(s.substr(0, end), lead);
    if (!d.valid || lead + d.size != end || !isWhiteSpace(d.cp)) break;
    end = lead;
  }
  return s.substr(begin, end - begin);
}

}  // namespace brixom::unicode
