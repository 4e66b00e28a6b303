/*
 * Checks serveListing, which answers a request for a folder with an HTML list of its entries, or
 * with a status and no list. RelativeLinks covers how a single entry name becomes an href. The
 * other tests build folders on disk with test::ProgramDir and check the whole reply: body,
 * Content-Type, a Last-Modified taken from the time passed in, and the caller's preset headers.
 * They also check a 304 for a matching If-Modified-Since and a logged 500 when the folder cannot
 * be read.
 */
#include "web/listing.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/files.hpp"
#include "core/log.hpp"
#include "support/file_times.hpp"
#include "support/program_dir.hpp"

namespace brixom::web {
namespace {

// The folder time handed to serveListing, and also sent back in If-Modified-Since.
constexpr std::int64_t mtime = 1'700'000'000;

// Builds a request for /folder/ with the given method; only the method and the target are set.
Request get(std::string method = "GET") {
  Request req;
  req.method = std::move(method);
  req.setTarget("/folder/");
  return req;
}

// Names are percent-escaped byte by byte, UTF-8 included, so a space, #, ? or % cannot end the
// path early. Names such as a:b.txt and c:/ get a "./" prefix so the part before the colon is not
// read as a URL scheme.
TEST(FolderListingTest, RelativeLinks) {
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"u0001.png", "u0001.png"},
      {"sub/", "sub/"},
      {"a b#c?d%.txt", "a%20b%23c%3Fd%25.txt"},
      {"caf\xC3\xA9", "caf%C3%A9"},
      {"a:b.txt", "./a:b.txt"},  // not the scheme "a:"
      {"c:/", "./c:/"},
  };
  for (const auto& [name, link] : rows) EXPECT_EQ(relativeLink(name), link) << name;
}

TEST(FolderListingTest, ListsEveryEntrySortedWithFoldersMarked) {
  test::ProgramDir dir;
  // Dot files are listed too; "a b/inner.txt" creates a sub-folder whose own content must not
  // appear in the list.
  dir.write("folder/.hidden", "");
  dir.write("folder/b.png", "PNG");
  dir.write("folder/a b/inner.txt", "");
#ifndef _WIN32
  // Names that Windows does not allow in a folder.
  dir.write("folder/Z<&>\".txt", "");
  dir.write("folder/x:y", "");
#endif
  const std::string folder = dir.at("folder");
  ASSERT_TRUE(test::setModTime(folder, mtime));

  Headers preset;
  preset.set("Cache-Control", "no-cache, must-revalidate");
  Reply r = serveListing(folder, get(), mtime, preset);
  EXPECT_EQ(r.status, 200u);
  // Entries come in byte order, so the upper-case Z sorts before a. Folders get a trailing slash
  // in both the link and the text.
  std::string want =
      "<!doctype html>\n"
      "<meta name=\"viewport\" content=\"width=device-width\">\n"
      "<pre>\n"
      "<a href=\".hidden\">.hidden</a>\n";
#ifndef _WIN32
  // In the link <, > and " are percent-escaped while & stays as it is; in the visible text all
  // four become entities.
  want += "<a href=\"Z%3C&%3E%22.txt\">Z&lt;&amp;&gt;&#34;.txt</a>\n";
#endif
  want +=
      "<a href=\"a%20b/\">a b/</a>\n"
      "<a href=\"b.png\">b.png</a>\n";
#ifndef _WIN32
  want += "<a href=\"./x:y\">x:y</a>\n";
#endif
  want += "</pre>\n";
  EXPECT_EQ(r.bodyText(), want);
  EXPECT_EQ(r.headers.get("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(r.headers.get("Last-Modified"), "Tue, 14 Nov 2023 22:13:20 GMT");
  // The preset header is copied onto the reply unchanged.
  EXPECT_EQ(r.headers.get("Cache-Control"), "no-cache, must-revalidate");
}

// The reply is 304 only for GET or HEAD when If-Modified-Since is at or after the folder's time.
// One second earlier, or a POST, gets the full 200 listing.
TEST(FolderListingTest, NotModifiedSinceTheFoldersTime) {
  test::ProgramDir dir;
  Headers preset;
  preset.set("Cache-Control", "no-cache, must-revalidate");
  struct Case {
    std::string method;
    std::int64_t since;
    unsigned status;
  };
  const Case cases[] = {
      {"GET", mtime, 304}, {"HEAD", mtime + 60, 304}, {"GET", mtime - 1, 200}, {"POST", mtime, 200},
  };
  for (const auto& c : cases) {
    // The trace shows the method and the offset in seconds from mtime.
    SCOPED_TRACE(c.method + " " + std::to_string(c.since - mtime));
    Request req = get(c.method);
    req.headers.set("If-Modified-Since", httpDate(c.since));
    Reply r = serveListing(dir.path(), req, mtime, preset);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.headers.get("Cache-Control"), "no-cache, must-revalidate");
    // A 304 keeps the preset Cache-Control but carries no body, no Last-Modified and no
    // Content-Type.
    if (c.status == 304) {
      EXPECT_EQ(r.bodySize(), 0u);
      EXPECT_FALSE(r.headers.has("Last-Modified"));
      EXPECT_FALSE(r.headers.has("Content-Type"));
    }
  }
}

// The path is never created, so reading it fails. The preset Cache-Control is not copied onto the
// 500, and the failure goes to the log file opened here.
TEST(FolderListingTest, AFolderThatCannotBeReadIsLoggedAndAnswered500) {
  test::ProgramDir dir;
  const std::string logPath = dir.at("server.log");
  ASSERT_TRUE(log::openFile(logPath));
  Headers preset;
  preset.set("Cache-Control", "no-cache, must-revalidate");
  const std::string gone = dir.at("gone");
  Reply r = serveListing(gone, get(), mtime, preset);
  // Logging goes back to standard error before the log file is read.
  log::useStandardError();

  EXPECT_EQ(r.status, 500u);
  EXPECT_EQ(r.bodyText(), "Error reading directory\n");
  EXPECT_EQ(r.headers.get("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(r.headers.get("X-Content-Type-Options"), "nosniff");
  EXPECT_FALSE(r.headers.has("Cache-Control"));
  EXPECT_FALSE(r.headers.has("Last-Modified"));
  // value_or keeps a missing log from throwing; the searches below then fail and print the empty
  // text.
  std::string logged = files::readFile(logPath).value_or("");
  EXPECT_NE(logged.find(" http: error reading directory: "), std::string::npos) << logged;
  EXPECT_NE(logged.find(gone), std::string::npos) << logged;
}

}  // namespace
}  // namespace brixom::web
