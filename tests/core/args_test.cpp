/*
 * Checks hasArgIn and hasArg. A switch matches any argument after the program name when written
 * bare, after a run of '-' and '/' characters, or in any case under simple Unicode case folding.
 * It never matches a longer word, a value suffix, a split word or a leading space. hasArg reads
 * the list stored by setArguments.
 */
#include <gtest/gtest.h>

#include "core/args.hpp"

namespace brixom {
namespace {

TEST(HasArg, RecognisesTheSwitchInEveryAcceptedForm) {
  struct Case {
    std::vector<std::string> args;
    bool want;
  };
  // The "-/-/Background" row shows the two marks may mix in one prefix, while "- background" fails
  // because a space is not stripped.
  const Case cases[] = {
      {{"prog", "background"}, true},
      {{"prog", "--background"}, true},
      {{"prog", "-background"}, true},
      {{"prog", "/BACKGROUND"}, true},
      {{"prog", "-/-/Background"}, true},
      {{"prog", "other", "--background"}, true},
      {{"prog", "bac\u212Aground"}, true},   // Kelvin sign folds to k
      {{"prog", "--BAC\u212AGROUND"}, true},
      {{"background"}, false},               // the program's own name is never examined
      {{}, false},
      {{"prog"}, false},
      {{"prog", "background=yes"}, false},
      {{"prog", "backgrounds"}, false},
      {{"prog", "back", "ground"}, false},
      {{"prog", "--"}, false},
      {{"prog", "- background"}, false},
  };
  for (const auto& c : cases) {
    std::string shown;
    // Bracketing each argument keeps empty or spaced arguments visible in the failure message.
    for (const auto& a : c.args) shown += "[" + a + "]";
    EXPECT_EQ(hasArgIn(c.args, "background"), c.want) << shown;
  }
}

TEST(HasArg, LongSFoldsToS) {
  EXPECT_TRUE(hasArgIn({"prog", "unin\u017Ftall"}, "uninstall"));
  EXPECT_TRUE(hasArgIn({"prog", "UNINSTALL"}, "uninstall"));
}

TEST(HasArg, ReadsTheStoredArguments) {
  setArguments({"prog", "--uninstall"});
  EXPECT_TRUE(hasArg("uninstall"));
  EXPECT_FALSE(hasArg("background"));
  // Clearing the stored list stops later tests that call hasArg from seeing these arguments.
  setArguments({});
}

}  // namespace
}  // namespace brixom
