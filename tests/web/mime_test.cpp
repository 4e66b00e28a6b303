/*
 * Checks the extension-to-type lookup. typeByExtension takes an extension with its leading dot and
 * matches it in any letter case; extensionOf cuts that extension out of a name. A lookup installed
 * with setSystemTypeLookup is global state consulted before the built-in table, so the test that
 * installs one clears it again.
 */
#include "web/mime.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace brixom::web::mime {
namespace {

// No system lookup is installed here, so only the built-in table answers. An extension without its
// dot, or made of two parts, finds nothing.
TEST(MimeTest, BuiltInTypesAsWrittenThenInLowerCase) {
  const std::pair<std::string, std::optional<std::string>> rows[] = {
      // The kinds of file the program folder holds.
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".xml", "text/xml; charset=utf-8"},
      {".pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {".ico", "image/vnd.microsoft.icon"},
      {".txt", "text/plain; charset=utf-8"},
      {".exe", "application/octet-stream"},
      // Others, and letter case.
      {".PNG", "image/png"},
      {".Svg", "image/svg+xml"},
      {".woff2", "font/woff2"},
      {".JPEG", "image/jpeg"},
      {".log", std::nullopt},
      {".png.bak", std::nullopt},
      {"png", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [ext, type] : rows) {
    SCOPED_TRACE(ext);
    EXPECT_EQ(typeByExtension(ext), type);
  }
}

// The extension runs from the last dot of the last path segment to the end. A dot found only in a
// folder name gives an empty result, and a name whose only dot is its first character is all
// extension.
TEST(MimeTest, ExtensionOfAName) {
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"u0001.png", ".png"}, {"a.b.svg", ".svg"}, {"README", ""},
      {".hidden", ".hidden"}, {"dir.d/file", ""}, {"x.", "."},
  };
  for (const auto& [name, ext] : rows) EXPECT_EQ(extensionOf(name), ext) << name;
}

// Installed below as the system lookup: types for four extensions, and nothing for any other.
std::optional<std::string> fakeRegistry(std::string_view ext) {
  if (ext == ".js") return "text/plain";
  if (ext == ".png") return "image/x-png";
  if (ext == ".log") return "text/x-log";
  if (ext == ".csv") return "text/csv; charset=windows-1252";
  return std::nullopt;
}

TEST(MimeTest, TheSystemsTypesComeFirstExceptPlainTextForScripts) {
  // Clears the global hook on every exit from the test, so later tests see the built-in table
  // alone.
  struct Restore {
    ~Restore() { setSystemTypeLookup(nullptr); }
  } restore;
  setSystemTypeLookup(&fakeRegistry);
  // A system type of text/plain for scripts is passed over in favour of the built-in JavaScript
  // type.
  EXPECT_EQ(typeByExtension(".js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(typeByExtension(".png"), "image/x-png");
  EXPECT_EQ(typeByExtension(".PNG"), "image/x-png");
  // A text type from the system that has no charset gets "; charset=utf-8" added; one that names a
  // charset keeps it.
  EXPECT_EQ(typeByExtension(".log"), "text/x-log; charset=utf-8");
  EXPECT_EQ(typeByExtension(".csv"), "text/csv; charset=windows-1252");
  // Where the system gives nothing, the built-in table still answers.
  EXPECT_EQ(typeByExtension(".css"), "text/css; charset=utf-8");
}

}  // namespace
}  // namespace brixom::web::mime
