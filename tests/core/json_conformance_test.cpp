// The parsing cases of JSONTestSuite: every y_ file must be read, every n_
// file refused, and each i_ file (where RFC 8259 leaves the choice to the
// reader) decided as listed below.
#include "core/files.hpp"
#include "core/json.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace brixom::json {
namespace {

const std::string suiteDir = files::cleanPath(BRIXOM_SOURCE_DIR "/../shared/conformance/json-test-suite/test_parsing");

#define FFFD "\xEF\xBF\xBD"

// The i_ files: nullptr when the text must be refused, otherwise the text
// the value is written back as.
const std::map<std::string, const char*, std::less<>> implementationDefined = {
    // A magnitude beyond the finite doubles fails; one below the smallest
    // reads as zero; long integers read to the nearest double.
    {"i_number_double_huge_neg_exp.json", "[0]"},
    {"i_number_huge_exp.json", nullptr},
    {"i_number_neg_int_huge_exp.json", nullptr},
    {"i_number_pos_double_huge_exp.json", nullptr},
    {"i_number_real_neg_overflow.json", nullptr},
    {"i_number_real_pos_overflow.json", nullptr},
    {"i_number_real_underflow.json", "[0]"},
    {"i_number_too_big_neg_int.json", "[-1.2312312312312312e+29]"},
    {"i_number_too_big_pos_int.json", "[100000000000000000000]"},
    {"i_number_very_big_negative_int.json", "[-2.374623746732769e+47]"},
    // Unpaired surrogate escapes give U+FFFD; a valid escape after one stays.
    {"i_object_key_lone_2nd_surrogate.json", "{\"" FFFD "\":0}"},
    {"i_string_1st_surrogate_but_2nd_missing.json", "[\"" FFFD "\"]"},
    {"i_string_1st_valid_surrogate_2nd_invalid.json", "[\"" FFFD "\xE1\x88\xB4\"]"},
    {"i_string_incomplete_surrogate_and_escape_valid.json", "[\"" FFFD "\\n\"]"},
    {"i_string_incomplete_surrogate_pair.json", "[\"" FFFD "a\"]"},
    {"i_string_incomplete_surrogates_escape_valid.json", "[\"" FFFD FFFD "\\n\"]"},
    {"i_string_invalid_lonely_surrogate.json", "[\"" FFFD "\"]"},
    {"i_string_invalid_surrogate.json", "[\"" FFFD "abc\"]"},
    {"i_string_inverted_surrogates_U+1D11E.json", "[\"" FFFD FFFD "\"]"},
    {"i_string_lone_second_surrogate.json", "[\"" FFFD "\"]"},
    // Each byte outside valid UTF-8 gives one U+FFFD.
    {"i_string_UTF-8_invalid_sequence.json", "[\"\xE6\x97\xA5\xD1\x88" FFFD "\"]"},
    {"i_string_UTF8_surrogate_U+D800.json", "[\"" FFFD FFFD FFFD "\"]"},
    {"i_string_invalid_utf-8.json", "[\"" FFFD "\"]"},
    {"i_string_iso_latin_1.json", "[\"" FFFD "\"]"},
    {"i_string_lone_utf8_continuation_byte.json", "[\"" FFFD "\"]"},
    {"i_string_not_in_unicode_range.json", "[\"" FFFD FFFD FFFD FFFD "\"]"},
    {"i_string_overlong_sequence_2_bytes.json", "[\"" FFFD FFFD "\"]"},
    {"i_string_overlong_sequence_6_bytes.json", "[\"" FFFD FFFD FFFD FFFD FFFD FFFD "\"]"},
    {"i_string_overlong_sequence_6_bytes_null.json", "[\"" FFFD FFFD FFFD FFFD FFFD FFFD "\"]"},
    {"i_string_truncated-utf-8.json", "[\"" FFFD FFFD "\"]"},
    // UTF-16 text and a byte-order mark are not JSON text here.
    {"i_string_UTF-16LE_with_BOM.json", nullptr},
    {"i_string_utf16BE_no_BOM.json", nullptr},
    {"i_string_utf16LE_no_BOM.json", nullptr},
    {"i_structure_UTF-8_BOM_empty_object.json", nullptr},
    {"i_structure_500_nested_arrays.json", ""},  // accepted; checked by shape below
};

#undef FFFD

constexpr std::string_view missing = "(suite missing)";

std::vector<std::string> suiteFiles() {
  auto entries = files::listDir(suiteDir);
  if (!entries) return {std::string(missing)};
  std::vector<std::string> names;
  for (const auto& e : *entries) {
    if (!e.isDir && e.name.ends_with(".json")) names.push_back(e.name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class JsonConformance : public testing::TestWithParam<std::string> {};

TEST_P(JsonConformance, File) {
  const std::string& name = GetParam();
  if (name == missing) GTEST_SKIP() << "JSONTestSuite not found at " << suiteDir;
  const auto text = files::readFile(files::joinPath(suiteDir, name));
  ASSERT_TRUE(text.has_value()) << text.error().text();
  const auto value = read(*text);

  switch (name[0]) {
    case 'y':
      EXPECT_TRUE(value.has_value()) << value.error().what << " at " << value.error().offset;
      break;
    case 'n':
      EXPECT_FALSE(value.has_value());
      break;
    default: {
      const auto it = implementationDefined.find(name);
      ASSERT_NE(it, implementationDefined.end()) << "no outcome listed for " << name;
      if (it->second == nullptr) {
        EXPECT_FALSE(value.has_value());
      } else if (*it->second == '\0') {
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(write(*value).value_or(""), std::string(500, '[') + std::string(500, ']'));
      } else {
        ASSERT_TRUE(value.has_value()) << value.error().what << " at " << value.error().offset;
        EXPECT_EQ(write(*value).value_or(""), it->second);
      }
    }
  }
}

// Test names from file names: letters and digits kept, all else "_", and a
// number added where two names would meet.
std::string caseName(const testing::TestParamInfo<std::string>& info) {
  static std::set<std::string> used;
  static std::map<std::string, std::string> given;
  if (const auto it = given.find(info.param); it != given.end()) return it->second;
  std::string name = info.param.substr(0, info.param.rfind(".json"));
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  std::string unique = name;
  for (int n = 2; used.contains(unique); ++n) unique = name + "_" + std::to_string(n);
  used.insert(unique);
  given.emplace(info.param, unique);
  return unique;
}

INSTANTIATE_TEST_SUITE_P(JsonTestSuite, JsonConformance, testing::ValuesIn(suiteFiles()), caseName);

}  // namespace
}  // namespace brixom::json
