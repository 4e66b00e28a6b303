/*
 * Checks matchDataURL, which accepts a text only when it starts exactly with the lower-case PNG
 * base64 data URL prefix and holds no line feed anywhere. On a match it returns the payload after
 * the prefix as a view into the input.
 */
#include "library/data_url.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace brixom::library {
namespace {

using namespace std::string_view_literals;

TEST(DataURLTest, MatchesThePngPrefixWithoutLineFeeds) {
  // Each row pairs a text with the payload expected from it, nullopt meaning no match; the prefix
  // is case-sensitive, must open the text and must end in the comma.
  const std::pair<std::string_view, std::optional<std::string_view>> rows[] = {
      {"data:image/png;base64,", ""},
      {"data:image/png;base64,iVBORw0KGgo=", "iVBORw0KGgo="},
      {"data:image/png;base64,QQ\r==\r", "QQ\r==\r"},  // CR is an ordinary character
      {"data:image/png;base64,data:image/png;base64,", "data:image/png;base64,"},
      {"data:image/png;base64,\0\xFF\xC3\xA9 x"sv, "\0\xFF\xC3\xA9 x"sv},
      {"", std::nullopt},
      {"data:image/png;base64", std::nullopt},
      {"DATA:IMAGE/PNG;BASE64,QQ==", std::nullopt},
      {"data:image/PNG;base64,QQ==", std::nullopt},
      {"data:image/jpeg;base64,QQ==", std::nullopt},
      {"data:image/png;charset=utf-8;base64,QQ==", std::nullopt},
      {" data:image/png;base64,QQ==", std::nullopt},
      {"\ndata:image/png;base64,QQ==", std::nullopt},
      {"data:image/png;base64,QQ\n==", std::nullopt},
      {"data:image/png;base64,QQ==\n", std::nullopt},  // '$' is the end of the text only
      {"data:image/png;base64,\n", std::nullopt},
  };
  for (const auto& [text, payload] : rows) {
    SCOPED_TRACE(testing::PrintToString(text));
    const auto got = matchDataURL(text);
    ASSERT_EQ(got.has_value(), payload.has_value());
    if (!got) continue;
    EXPECT_EQ(*got, *payload);
    // 22 is the length of "data:image/png;base64,", so the payload must point into the text itself
    // rather than into a copy.
    EXPECT_EQ(got->data(), text.data() + 22);  // a view into the text
  }
}

TEST(DataURLTest, LargePayloadWithOneLineFeedAtTheEnd) {
  // 1 << 20 gives 1,048,576 'A's; turning only the last one into a line feed must still refuse the
  // text, so the line feed check covers the whole payload.
  std::string text = "data:image/png;base64," + std::string(1 << 20, 'A');
  ASSERT_TRUE(matchDataURL(text).has_value());
  text.back() = '\n';
  EXPECT_FALSE(matchDataURL(text).has_value());
}

}  // namespace
}  // namespace brixom::library
