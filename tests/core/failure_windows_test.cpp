/*
 * Checks how a Failure built from a Windows system error code classifies itself and renders its
 * text. ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND and ERROR_INVALID_NAME count as not found,
 * ERROR_ACCESS_DENIED counts as denied, and the other listed codes count as neither.
 * windowsErrorText gives the system message with no line break, or a numbered fallback.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "core/failure.hpp"

namespace brixom {
namespace {

// Each code goes in under std::system_category, and the fixed operation and path make the text
// prefix predictable.
Failure windows(DWORD code) { return Failure{"open", "C:\\x", std::error_code(static_cast<int>(code), std::system_category())}; }

// The static files answer 404 and 403 by these two tests, so the Windows
// codes must count.
TEST(WindowsFailure, NotFoundAndPermissionDeniedKnowWindowsCodes) {
  struct Case {
    DWORD code;
    bool notFound, denied;
  };
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, true, false}, {ERROR_PATH_NOT_FOUND, true, false},
      {ERROR_INVALID_NAME, true, false},   {ERROR_ACCESS_DENIED, false, true},
      {ERROR_SHARING_VIOLATION, false, false}, {ERROR_INVALID_PARAMETER, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(windows(c.code).notFound(), c.notFound) << c.code;
    EXPECT_EQ(windows(c.code).permissionDenied(), c.denied) << c.code;
  }
}

TEST(WindowsFailure, TextIsTheSystemMessageWithoutLineBreakOrTheNumberedFallback) {
  // Windows and Wine word it differently.
  const std::string notFound = windowsErrorText(ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(notFound == "The system cannot find the file specified." || notFound == "File not found.") << notFound;
  // text() joins the operation, the path, a colon and the message, e.g. "open C:\x: File not
  // found.".
  EXPECT_EQ(windows(ERROR_FILE_NOT_FOUND).text(), "open C:\\x: " + notFound);
  const std::string denied = windowsErrorText(ERROR_ACCESS_DENIED);
  EXPECT_TRUE(denied == "Access is denied." || denied == "Access denied.") << denied;
  // A code with no system message falls back to its decimal number: 0x2000FFFF is 536936447.
  EXPECT_EQ(windowsErrorText(0x2000FFFF), "winapi error #536936447");
}

}  // namespace
}  // namespace brixom
