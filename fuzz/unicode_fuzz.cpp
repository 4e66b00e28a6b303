// The Unicode helpers and the switch test built on them.
//
// The input is split in two texts (at its first NUL byte). Checked against
// plain models:
// - decodeUtf8: the well-formed sequences of Unicode's table 3-7, one byte
//   consumed for anything else; appendUtf8 writes a decoded character back
//   as the same bytes;
// - isWhiteSpace: the 25 characters of White_Space;
// - equalFold: equal after folding each character (invalid bytes as U+FFFD);
// - toLower: one character out per character in, valid UTF-8, idempotent;
// - trimSpace: the text between the first and the last character that is
//   not white space;
// - hasArgIn: a switch matches with any run of "-" and "/" before it and in
//   any case, never as the program's own name.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "core/args.hpp"
#include "core/unicode.hpp"

using namespace brixom;
using fuzz::printable;

namespace {

struct Unit {
  char32_t cp;
  std::size_t size;
  bool valid;
};

// Table 3-7 of the Unicode standard, read as bounds on each byte.
Unit modelDecode(std::string_view s, std::size_t pos) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[pos + k]); };
  const unsigned char b0 = b(0);
  if (b0 < 0x80) return {b0, 1, true};
  struct Row {
    unsigned char first, last;  // lead byte range
    unsigned char lo, hi;       // second byte range
    std::size_t size;
  };
  static constexpr Row rows[] = {{0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3},
                                 {0xE1, 0xEC, 0x80, 0xBF, 3}, {0xED, 0xED, 0x80, 0x9F, 3},
                                 {0xEE, 0xEF, 0x80, 0xBF, 3}, {0xF0, 0xF0, 0x90, 0xBF, 4},
                                 {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4}};
  for (const Row& r : rows) {
    if (b0 < r.first || b0 > r.last) continue;
    if (s.size() - pos < r.size || b(1) < r.lo || b(1) > r.hi) break;
    char32_t cp = b0 & (r.size == 2 ? 0x1F : r.size == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < r.size; ++k) {
      if (k > 1 && (b(k) < 0x80 || b(k) > 0xBF)) return {unicode::replacement, 1, false};
      cp = cp << 6 | (b(k) & 0x3F);
    }
    return {cp, r.size, true};
  }
  return {unicode::replacement, 1, false};
}

std::vector<Unit> units(std::string_view s) {
  std::vector<Unit> out;
  for (std::size_t i = 0; i < s.size();) {
    out.push_back(modelDecode(s, i));
    i += out.back().size;
  }
  return out;
}

bool modelWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::u32string folded(std::string_view s) {
  std::u32string out;
  for (const Unit& u : units(s)) out += unicode::simpleFold(u.cp);
  return out;
}

void checkDecoding(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto got = unicode::decodeUtf8(s, i);
    const Unit model = modelDecode(s, i);
    CHECK(got.cp == model.cp && got.size == model.size && got.valid == model.valid,
          "decodeUtf8 disagrees at " + std::to_string(i) + " of " + printable(s));
    CHECK(unicode::isWhiteSpace(got.cp) == modelWhiteSpace(got.cp), "White_Space of U+" + std::to_string(got.cp));
    if (got.valid) {
      std::string again;
      unicode::appendUtf8(again, got.cp);
      CHECK(again == s.substr(i, got.size), "appendUtf8 writes another form at " + std::to_string(i));
      const char32_t f = unicode::simpleFold(got.cp);
      CHECK(unicode::simpleFold(f) == f, "folding twice changes U+" + std::to_string(got.cp));
    }
    i += got.size;
  }
}

void checkLower(std::string_view s) {
  const std::string lower = unicode::toLower(s);
  const auto in = units(s), out = units(lower);
  CHECK(in.size() == out.size(), "toLower changed the number of characters of " + printable(s));
  for (std::size_t k = 0; k < out.size(); ++k) {
    CHECK(out[k].valid, "toLower wrote invalid UTF-8 for " + printable(s));
    CHECK(out[k].cp == unicode::simpleLower(in[k].cp), "toLower mapped a character otherwise");
  }
  CHECK(unicode::toLower(lower) == lower, "toLower twice changes " + printable(s));
}

void checkTrim(std::string_view s) {
  const std::string_view trimmed = unicode::trimSpace(s);
  std::size_t begin = 0, end = 0, at = 0;
  bool seen = false;
  for (const Unit& u : units(s)) {
    if (!(u.valid && modelWhiteSpace(u.cp))) {
      if (!seen) begin = at;
      seen = true;
      end = at + u.size;
    }
    at += u.size;
  }
  const std::string_view expected = seen ? s.substr(begin, end - begin) : s.substr(s.size());
  CHECK(trimmed == expected && (!seen || trimmed.data() == expected.data()),
        "trimSpace gives " + printable(trimmed) + " for " + printable(s));
}

void checkSwitch(std::string_view name, std::string_view arg) {
  const std::string_view bare = arg.substr(std::min(arg.find_first_not_of("-/"), arg.size()));
  const bool expected = folded(bare) == folded(name);
  CHECK(unicode::equalFold(bare, name) == expected, "equalFold disagrees: " + printable(bare) + " " + printable(name));
  CHECK(unicode::equalFold(name, bare) == expected, "equalFold is not symmetric");
  CHECK(hasArgIn({"program", std::string(arg)}, name) == expected, "hasArgIn disagrees on " + printable(arg));
  CHECK(!hasArgIn({std::string(arg)}, name), "the program's own name taken as a switch");

  // Any dashes and slashes, any ASCII case.
  if (!name.empty() && name.find_first_of("-/") != 0) {
    std::string written = arg.size() % 2 ? "--/" : "/";
    for (char c : name) written += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ? static_cast<char>(c ^ 0x20) : c;
    CHECK(hasArgIn({"program", "other", written}, name), "switch not found: " + printable(written));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = std::min(input.find('\0'), input.size());
  const std::string_view a = input.substr(0, cut), b = input.substr(std::min(cut + 1, input.size()));
  checkDecoding(input);
  checkLower(input);
  checkTrim(input);
  checkSwitch(a, b);
  return 0;
}
