#include "core/unicode.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files.hpp"

namespace brixom::unicode {
namespace {

struct CaseRow {
  char32_t c;
  char32_t fold;
  char32_t lower;
};

TEST(UnicodeTest, FoldAndLowerMapOneCharacter) {
  const CaseRow rows[] = {
      {U'A', U'a', U'a'},
      {U'z', U'z', U'z'},
      {U'@', U'@', U'@'},
      {0x212A, U'k', U'k'},        // KELVIN SIGN
      {0x017F, U's', 0x017F},      // LATIN SMALL LETTER LONG S: folds, is already lower
      {0x00C0, 0x00E0, 0x00E0},    // À
      {0x00DF, 0x00DF, 0x00DF},    // ß: only a full folding ("ss"), not used
      {0x1E9E, 0x00DF, 0x00DF},    // CAPITAL SHARP S: simple folding (status S)
      {0x0130, 0x0130, U'i'},      // İ: no simple folding, lower-cases to i
      {0x00B5, 0x03BC, 0x00B5},    // MICRO SIGN folds to Greek mu
      {0x0178, 0x00FF, 0x00FF},    // Ÿ
      {0x0100, 0x0101, 0x0101},    // Ā, alternating block
      {0x0101, 0x0101, 0x0101},    // ā
      {0x03A3, 0x03C3, 0x03C3},    // Σ
      {0x03C2, 0x03C3, 0x03C2},    // final ς
      {0x0416, 0x0436, 0x0436},    // Ж
      {0x0401, 0x0451, 0x0451},    // Ё
      {0x13F8, 0x13F0, 0x13F8},    // Cherokee small letter folds to the capital
      {0xAB70, 0x13A0, 0xAB70},
      {0x2C2F, 0x2C5F, 0x2C5F},    // Glagolitic, added in Unicode 14
      {0x10400, 0x10428, 0x10428}, // Deseret, outside the BMP
      {0x1E921, 0x1E943, 0x1E943}, // Adlam, near the end of the tables
      {0x0000, 0x0000, 0x0000},
      {0xFFFD, 0xFFFD, 0xFFFD},
      {0x10FFFF, 0x10FFFF, 0x10FFFF},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<std::uint32_t>(r.c));
    EXPECT_EQ(simpleFold(r.c), r.fold);
    EXPECT_EQ(simpleLower(r.c), r.lower);
  }
}

TEST(UnicodeTest, WhiteSpaceIsTheUnicodeProperty) {
  const char32_t spaces[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,  0xA0,
                             0x1680, 0x2000, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  const char32_t others[] = {0x08,   0x0E,   0x1F,   0x21,   0x84,   0x86,   0x9F,    0xA1,
                             0x180E, 0x200B, 0x200C, 0x2060, 0xFEFF, 0x3001, 0x10FFFF};
  for (char32_t c : spaces) EXPECT_TRUE(isWhiteSpace(c)) << std::hex << +c;
  for (char32_t c : others) EXPECT_FALSE(isWhiteSpace(c)) << std::hex << +c;
}

struct DecodeRow {
  std::string_view bytes;
  char32_t cp;
  std::size_t size;
  bool valid;
};

TEST(UnicodeTest, DecodeUtf8IsStrict) {
  const DecodeRow rows[] = {
      {"A", U'A', 1, true},
      {"\xC2\x80", 0x80, 2, true},
      {"\xDF\xBF", 0x7FF, 2, true},
      {"\xE0\xA0\x80", 0x800, 3, true},
      {"\xED\x9F\xBF", 0xD7FF, 3, true},
      {"\xEE\x80\x80", 0xE000, 3, true},
      {"\xEF\xBF\xBF", 0xFFFF, 3, true},
      {"\xF0\x90\x80\x80", 0x10000, 4, true},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
      {"\xC3\xA9x", 0xE9, 2, true},
      // Overlong forms.
      {"\xC0\x80", replacement, 1, false},
      {"\xC1\xBF", replacement, 1, false},
      {"\xE0\x9F\xBF", replacement, 1, false},
      {"\xF0\x8F\xBF\xBF", replacement, 1, false},
      // Surrogates and values above U+10FFFF.
      {"\xED\xA0\x80", replacement, 1, false},
      {"\xED\xBF\xBF", replacement, 1, false},
      {"\xF4\x90\x80\x80", replacement, 1, false},
      {"\xF5\x80\x80\x80", replacement, 1, false},
      // Stray, missing and truncated continuation bytes.
      {"\x80", replacement, 1, false},
      {"\xBF\x80", replacement, 1, false},
      {"\xFF", replacement, 1, false},
      {"\xC3", replacement, 1, false},
      {"\xC3" "A", replacement, 1, false},
      {"\xE2\x82", replacement, 1, false},
      {"\xE2\x82" "A", replacement, 1, false},
      {"\xF0\x9F\x98", replacement, 1, false},
      {"\xF0\x9F\x98\xC0", replacement, 1, false},
  };
  for (const auto& r : rows) {
    // Decode from an offset, so that reading past the sequence would show.
    std::string text = "_";
    text += r.bytes;
    const std::string_view s(text.data(), text.size());
    SCOPED_TRACE(testing::PrintToString(text));
    const Decoded d = decodeUtf8(s, 1);
    EXPECT_EQ(d.cp, r.cp);
    EXPECT_EQ(d.size, r.size);
    EXPECT_EQ(d.valid, r.valid);
  }
}

TEST(UnicodeTest, AppendUtf8RoundTripsEveryScalarValue) {
  std::string buf;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    buf.clear();
    appendUtf8(buf, c);
    const Decoded d = decodeUtf8(buf, 0);
    ASSERT_TRUE(d.valid && d.cp == c && d.size == buf.size()) << std::hex << +c;
  }
  for (char32_t c : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}}) {
    buf.clear();
    appendUtf8(buf, c);
    EXPECT_EQ(buf, "\xEF\xBF\xBD") << std::hex << +c;
  }
}

struct FoldRow {
  std::string_view a;
  std::string_view b;
  bool equal;
};

TEST(UnicodeTest, EqualFold) {
  const FoldRow rows[] = {
      {"", "", true},
      {"BACKGROUND", "bac\u212Aground", true},
      {"background", "BACKGROUND", true},
      {"Stra\u017Fe", "STRASE", true},
      {"\u1E9E", "\u00DF", true},
      {"\u03A3\u0391\u03A3", "\u03C3\u03B1\u03C2", true},
      {"\u0416\u0401", "\u0436\u0451", true},
      {"\u00B5", "\u039C", true},
      {"\xFF", "\uFFFD", true},  // an invalid byte stands for U+FFFD
      {"a\xFF", "A\xC0", true},
      {"a", "", false},
      {"abc", "ab", false},
      {"abc", "abd", false},
      {"stra\u00DFe", "STRASSE", false},  // no full folding
      {"\u0130", "i", false},
      {"K", "\xE2\x84", false},  // a truncated KELVIN SIGN is not one
      {"@", "`", false},         // neighbours of the ASCII letters
      {"[", "{", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.a) + " vs " + testing::PrintToString(r.b));
    EXPECT_EQ(equalFold(r.a, r.b), r.equal);
    EXPECT_EQ(equalFold(r.b, r.a), r.equal);
  }
}

TEST(UnicodeTest, ToLower) {
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"", ""},
      {"Hello, World 42", "hello, world 42"},
      {"\u00C0\u00C9", "\u00E0\u00E9"},
      {"\u0391\u0392\u0393\u03A3", "\u03B1\u03B2\u03B3\u03C3"},
      {"\u0416\u0401\u042F", "\u0436\u0451\u044F"},
      {"\u0130", "i"},                        // gets shorter
      {"\u023A", "\u2C65"},                   // gets longer
      {"\u212A", "k"},
      {"\u00DF\u017F", "\u00DF\u017F"},       // no mapping
      {"\U00010400", "\U00010428"},
      {"A\xFF" "B\xE2\x82", "a\uFFFD" "b\uFFFD\uFFFD"},  // one U+FFFD per invalid byte
  };
  for (const auto& [in, out] : rows) EXPECT_EQ(toLower(in), out) << testing::PrintToString(in);
}

TEST(UnicodeTest, TrimSpace) {
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"  a b  ", "a b"},
      {"\u3000x\u3000", "x"},
      {"\u00A0x\u00A0", "x"},
      {"\u0085x\u0085", "x"},
      {"\u2028x\u2029", "x"},
      {"\u1680\u2000\u200Ax\u202F\u205F", "x"},
      {"\u200Bx\u200B", "\u200Bx\u200B"},  // ZERO WIDTH SPACE is not White_Space
      {"\u180Ex\u180E", "\u180Ex\u180E"},
      {"\uFEFFx", "\uFEFFx"},
      // Bytes of white space characters on their own are not white space.
      {"\xA0x\x85", "\xA0x\x85"},
      {"x \xE3\x80", "x \xE3\x80"},
      {"\x80\x80\x80\x80 ", "\x80\x80\x80\x80"},
      {"\u3000\xE3\x80\x80\x80", "\x80"},  // the back scan stops at the front
  };
  for (const auto& [in, out] : rows) {
    const std::string_view got = trimSpace(in);
    EXPECT_EQ(got, out) << testing::PrintToString(in);
    EXPECT_TRUE(got.empty() ||
                (got.data() >= in.data() && got.data() + got.size() <= in.data() + in.size()));
  }
}

// The generated tables against the character database they were made from,
// for every code point. Skipped where the database is not installed, or holds
// another Unicode version than the tables.
class UnicodeDataTest : public testing::Test {
 protected:
  static constexpr const char* ucd = "/usr/share/unicode/";

  void SetUp() override {
    auto tables = files::readFile(std::string(BRIXOM_SOURCE_DIR) + "/core/unicode_tables.inc");
    ASSERT_TRUE(tables.has_value());
    const std::string_view marker = "// Unicode version: ";
    const auto at = tables->find(marker);
    ASSERT_NE(at, std::string::npos);
    const std::string version =
        tables->substr(at + marker.size(), tables->find('\n', at) - at - marker.size());
    for (const char* name : {"CaseFolding", "UnicodeData", "PropList"}) {
      auto text = files::readFile(std::string(ucd) + name + ".txt");
      if (!text) GTEST_SKIP() << "no " << name << ".txt in " << ucd;
      files_.push_back(std::move(*text));
    }
    if (!files_[0].starts_with("# CaseFolding-" + version + ".txt") ||
        !files_[2].starts_with("# PropList-" + version + ".txt"))
      GTEST_SKIP() << "the installed database is not Unicode " << version;
  }

  // The data lines of a file, each split at ';' with comments removed.
  static std::vector<std::vector<std::string>> records(std::string_view text) {
    std::vector<std::vector<std::string>> out;
    while (!text.empty()) {
      const auto eol = text.find('\n');
      std::string_view line = text.substr(0, eol);
      text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
      line = line.substr(0, line.find('#'));
      if (trimSpace(line).empty()) continue;
      std::vector<std::string> fields;
      for (;;) {
        const auto semi = line.find(';');
        fields.emplace_back(trimSpace(line.substr(0, semi)));
        if (semi == std::string_view::npos) break;
        line = line.substr(semi + 1);
      }
      out.push_back(std::move(fields));
    }
    return out;
  }

  static char32_t hex(const std::string& s) {
    return static_cast<char32_t>(std::stoul(s, nullptr, 16));
  }

  std::vector<std::string> files_;
};

TEST_F(UnicodeDataTest, TablesMatchTheCharacterDatabase) {
  // Every code point maps to itself unless the database says otherwise.
  std::vector<char32_t> fold(0x110000), lower(0x110000);
  for (char32_t c = 0; c < fold.size(); ++c) fold[c] = lower[c] = c;
  for (const auto& f : records(files_[0]))
    if (f.size() >= 3 && (f[1] == "C" || f[1] == "S")) fold[hex(f[0])] = hex(f[2]);
  for (const auto& f : records(files_[1]))
    if (f.size() >= 14 && !f[13].empty()) lower[hex(f[0])] = hex(f[13]);
  std::vector<bool> space(0x110000);
  for (const auto& f : records(files_[2])) {
    if (f.size() < 2 || f[1] != "White_Space") continue;
    const auto dots = f[0].find("..");
    const char32_t first = hex(f[0].substr(0, dots));
    const char32_t last = dots == std::string::npos ? first : hex(f[0].substr(dots + 2));
    for (char32_t c = first; c <= last; ++c) space[c] = true;
  }
  ASSERT_EQ(fold[0x212A], U'k');  // the files were read at all
  ASSERT_EQ(lower[0x212A], U'k');
  ASSERT_TRUE(space[0x3000]);

  int mismatches = 0;
  for (char32_t c = 0; c <= 0x10FFFF && mismatches < 10; ++c) {
    if (simpleFold(c) != fold[c] || simpleLower(c) != lower[c] || isWhiteSpace(c) != space[c]) {
      ++mismatches;
      ADD_FAILURE() << "U+" << std::hex << +c;
    }
  }
}

}  // namespace
}  // namespace brixom::unicode
