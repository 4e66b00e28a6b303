/*
 * Checks isPlainRelativeName under both rule sets. The table holds names both accept and names
 * both refuse: empty, absolute, a trailing slash, a NUL, or an empty, "." or ".." segment. It also
 * holds names only the Windows rules refuse.
 */
#include "web/local_name.hpp"

#include <gtest/gtest.h>

#include <string>

namespace brixom::web {
namespace {

using namespace std::string_literals;

TEST(LocalNameTest, PlainRelativeNames) {
  struct Case {
    std::string name;
    bool posix, windows;
  };
  // The s suffix keeps the NUL inside "a\0.png"; without it the string would end after a. com10
  // and nullx pass because only the exact device names count, in any letter case and with any
  // extension.
  const Case cases[] = {
      {".", true, true},
      {"index.html", true, true},
      {"user-icons/u0001.png", true, true},
      {"nullx/console.log", true, true},
      {"com10.txt", true, true},
      {"", false, false},
      {"..", false, false},
      {"a/../b", false, false},
      {"a//b", false, false},
      {"a/./b", false, false},
      {"/etc/passwd", false, false},
      {"a/", false, false},
      {"a\0.png"s, false, false},
      // Windows forbids these; elsewhere they are ordinary characters.
      {"NUL", true, false},
      {"nul.txt", true, false},
      {"icons/Com1.png", true, false},
      {"LPT9", true, false},
      {"CON .log", true, false},
      {"aux.tar.gz", true, false},
      {"CONIN$", true, false},
      {"com\xC2\xB9", true, false},
      {"a:b", true, false},
      {"c:x", true, false},
      {"x/file.txt::$DATA", true, false},
      {"..\\secret", true, false},
      {"a*b", true, false},
      {"tab\there", true, false},
  };
  for (const auto& c : cases) {
    // PrintToString shows the NUL and tab cases in readable form.
    SCOPED_TRACE(testing::PrintToString(c.name));
    EXPECT_EQ(isPlainRelativeName(c.name, NameRules::posix), c.posix);
    EXPECT_EQ(isPlainRelativeName(c.name, NameRules::windows), c.windows);
  }
}

}  // namespace
}  // namespace brixom::web
