// The static route as the server mounts it (noCache around serveStatic),
// request value in, reply value out.
#include "web/static_files.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/files.hpp"
#include "support/file_times.hpp"
#include "support/program_dir.hpp"
#include "support/program_server.hpp"
#include "web/no_cache.hpp"

namespace brixom::web {
namespace {

using namespace std::string_literals;

// The modification time the fixture gives icons/a.png. lastModified is the HTTP date the tests
// expect the server to produce for it, and it is also sent back as If-Modified-Since and If-Range,
// so the two constants must change together.
constexpr std::int64_t mtime = 1'700'000'000;
constexpr std::string_view lastModified = "Tue, 14 Nov 2023 22:13:20 GMT";
// The Cache-Control value noCache is expected to put on successes and redirects; expectError
// checks that error replies lack it.
constexpr std::string_view noCacheValue = "no-cache, must-revalidate";

// Builds a 300-byte binary body: a fixed 8-byte start, then the bytes i*7 (wrapped to char) until
// the size reaches 300. Neighbouring offsets differ, so a wrong range slice shows up. The range
// tests count on 300: "290-" is 10 bytes, and "-5" is offsets 295-299.
std::string pngBytes() {
  std::string png = "\x89PNG\r\n\x1A\n"s;
  for (int i = 0; png.size() < 300; ++i) png += static_cast<char>(i * 7);
  return png;
}

// The program folder is "program" inside the temporary folder, so that a
// file beside it can show that nothing climbs out.
class StaticFiles : public ::testing::Test {
 protected:
  // base is the absolute path of "program"; secret.txt sits one level above it so the traversal
  // cases have a real file to miss. icons-svg holds only a dot-file, so its listing has exactly
  // one entry. user-icons holds the same bytes as icons/a.png.
  StaticFiles() : base(dir.at("program")) {
    dir.write("secret.txt", "outside");
    dir.write("program/index.html", "<p>pane</p>");
    dir.write("program/icons/a.png", png);
    dir.write("program/icons/sub dir/x.svg", "<svg/>");
    dir.write("program/icons-svg/.keep", "");
    dir.write("program/server.log", "2026/12/15 15:23:58 serving on http://127.0.0.1:3899\n");
    dir.write("program/user-icons/u0001.png", png);
    // The time is set after the write, since writing the file would replace it.
    EXPECT_TRUE(test::setModTime(dir.at("program/icons/a.png"), mtime));
  }

  // Builds a Request the way the session would: the target is split by setTarget, and headers are
  // appended in order with add, so duplicate names stay. The request then goes through noCache
  // around the static handler.
  Reply send(const std::string& target, std::vector<std::pair<std::string, std::string>> headers = {},
             const std::string& method = "GET") const {
    Request req;
    req.method = method;
    req.setTarget(target);
    for (auto& [k, v] : headers) req.headers.add(k, std::move(v));
    return noCache(base, req);
  }

  // Member order matters: png is initialized before the constructor body writes it, and dir before
  // base, whose initializer calls dir.at.
  const std::string png = pngBytes();
  test::ProgramDir dir;
  std::string base;
};

// The shape expected of every error reply: textReply's body with its trailing line feed, nosniff,
// and none of the caching, length, validator or encoding headers that file replies carry.
void expectError(const Reply& r, unsigned status, std::string_view text) {
  EXPECT_EQ(r.status, status);
  EXPECT_EQ(r.bodyText(), std::string(text) + "\n");
  EXPECT_EQ(r.headers.get("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(r.headers.get("X-Content-Type-Options"), "nosniff");
  for (std::string_view h : {"Cache-Control", "Last-Modified", "Content-Length", "Etag", "Content-Encoding"})
    EXPECT_FALSE(r.headers.has(h)) << h;
}

TEST_F(StaticFiles, RedirectsToTheCanonicalURL) {
  // Each Location is relative to the request's path. "/icons" resolved against "/" needs "icons/";
  // "/icons/a.png/" needs "../a.png". A query is carried over unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"/index.html", "./"},
      {"/index.html?x=1", "./?x=1"},
      {"/icons/index.html", "./"},  // whether or not there is one
      {"/icons", "icons/"},
      {"/icons?v=2", "icons/?v=2"},
      {"/icons/sub%20dir", "sub%20dir/"},
      {"/icons/a.png/", "../a.png"},
      {"/icons/a.png/?q", "../a.png?q"},
  };
  for (const auto& [target, location] : cases) {
    SCOPED_TRACE(target);
    Reply r = send(target);
    EXPECT_EQ(r.status, 301u);
    EXPECT_EQ(r.headers.get("Location"), location);
    EXPECT_EQ(r.headers.get("Cache-Control"), noCacheValue);
    EXPECT_EQ(r.bodySize(), 0u);
  }
}

TEST_F(StaticFiles, ServesFilesIndexPagesAndListings) {
  struct Case {
    std::string target, type, body;
  };
  // "/" gets the index page's bytes; "%61" decodes to "a", so it names the same file. A listing is
  // a fixed HTML frame with one link per entry, whose href is the entry's name.
  const Case cases[] = {
      {"/", "text/html; charset=utf-8", "<p>pane</p>"},  // index.html under the folder's URL
      {"/icons/a.png", "image/png", png},
      {"/icons/%61.png", "image/png", png},
      {"/icons/sub%20dir/x.svg", "image/svg+xml", "<svg/>"},
      {"/server.log", "text/plain; charset=utf-8", "2026/12/15 15:23:58 serving on http://127.0.0.1:3899\n"},
      {"/icons-svg/", "text/html; charset=utf-8",
       "<!doctype html>\n<meta name=\"viewport\" content=\"width=device-width\">\n<pre>\n"
       "<a href=\".keep\">.keep</a>\n</pre>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    Reply r = send(c.target);
    EXPECT_EQ(r.status, 200u);
    EXPECT_EQ(r.headers.get("Content-Type"), c.type);
    EXPECT_EQ(r.headers.get("Cache-Control"), noCacheValue);
    EXPECT_EQ(r.headers.get("Content-Length"), std::to_string(c.body.size()));
    EXPECT_EQ(r.bodyText(), c.body);
  }
}

// A file reply must hold one FileSpan covering the whole file and keep the open file in r.file;
// bodyText reads that span back through the file.
TEST_F(StaticFiles, FileRepliesStreamFromTheOpenFile) {
  Reply r = send("/icons/a.png");
  EXPECT_EQ(r.headers.get("Last-Modified"), lastModified);
  EXPECT_EQ(r.headers.get("Accept-Ranges"), "bytes");
  ASSERT_EQ(r.body.size(), 1u);
  const auto* span = std::get_if<FileSpan>(&r.body[0]);
  ASSERT_NE(span, nullptr) << "the file was read into memory";
  EXPECT_EQ(span->offset, 0u);
  EXPECT_EQ(span->length, png.size());
  ASSERT_NE(r.file, nullptr);

  // A file is served in its form at the time of the request.
  dir.write("program/icons/a.png", "new");
  // The second request opens the file again, so it sees the three bytes written after the first
  // reply was built.
  EXPECT_EQ(send("/icons/a.png").bodyText(), "new");
}

// With the time at zero, no Last-Modified is sent and If-Modified-Since is not applied: a later
// date still gets the full 200 reply.
TEST_F(StaticFiles, NoLastModifiedForTheEpoch) {
  ASSERT_TRUE(test::setModTime(dir.at("program/icons/a.png"), 0));
  Reply r = send("/icons/a.png", {{"If-Modified-Since", std::string(lastModified)}});
  EXPECT_EQ(r.status, 200u);
  EXPECT_FALSE(r.headers.has("Last-Modified"));
}

// The static route does not branch on the method; every method here gets the GET reply with its
// full body.
TEST_F(StaticFiles, EveryMethodIsAnsweredLikeGet) {
  Reply get = send("/icons/a.png");
  for (std::string method : {"HEAD", "POST", "PUT", "DELETE", "OPTIONS"}) {
    SCOPED_TRACE(method);
    Reply r = send("/icons/a.png", {}, method);
    EXPECT_EQ(r.status, 200u);
    EXPECT_EQ(r.headers.get("Content-Type"), get.headers.get("Content-Type"));
    EXPECT_EQ(r.headers.get("Content-Length"), get.headers.get("Content-Length"));
    EXPECT_EQ(r.bodyText(), png);  // the session drops it for HEAD
  }
}

// A 304 keeps Cache-Control and Last-Modified but has no Content-Type, no Content-Length and no
// body.
TEST_F(StaticFiles, NotModifiedKeepsCacheControlAndLastModified) {
  for (std::string method : {"GET", "HEAD"}) {
    SCOPED_TRACE(method);
    Reply r = send("/icons/a.png", {{"If-Modified-Since", std::string(lastModified)}}, method);
    EXPECT_EQ(r.status, 304u);
    EXPECT_EQ(r.headers.get("Cache-Control"), noCacheValue);
    EXPECT_EQ(r.headers.get("Last-Modified"), lastModified);
    EXPECT_FALSE(r.headers.has("Content-Type"));
    EXPECT_FALSE(r.headers.has("Content-Length"));
    EXPECT_EQ(r.bodySize(), 0u);
  }
  // Modified since: the whole file.
  EXPECT_EQ(send("/icons/a.png", {{"If-Modified-Since", httpDate(mtime - 1)}}).status, 200u);
  // Only GET and HEAD are conditional on it.
  EXPECT_EQ(send("/icons/a.png", {{"If-Modified-Since", std::string(lastModified)}}, "POST").status, 200u);
  // Other preconditions.
  Reply failed = send("/icons/a.png", {{"If-Unmodified-Since", httpDate(mtime - 1)}});
  // An If-Unmodified-Since date one second before the file's time fails as 412 with an empty body.
  EXPECT_EQ(failed.status, 412u);
  EXPECT_EQ(failed.bodySize(), 0u);
}

// Range ends are inclusive: "0-99" is 100 bytes, with Content-Range "bytes 0-99/300". The suffix
// form "-10" gives offsets 290-299.
TEST_F(StaticFiles, OneRangeGivesPartialContent) {
  Reply r = send("/user-icons/u0001.png", {{"Range", "bytes=0-99"}});
  EXPECT_EQ(r.status, 206u);
  EXPECT_EQ(r.headers.get("Content-Range"), "bytes 0-99/" + std::to_string(png.size()));
  EXPECT_EQ(r.headers.get("Content-Length"), "100");
  EXPECT_EQ(r.headers.get("Content-Type"), "image/png");
  EXPECT_EQ(r.headers.get("Cache-Control"), noCacheValue);
  EXPECT_EQ(r.bodyText(), png.substr(0, 100));

  Reply tail = send("/user-icons/u0001.png", {{"Range", "bytes=-10"}});
  EXPECT_EQ(tail.status, 206u);
  EXPECT_EQ(tail.bodyText(), png.substr(png.size() - 10));
}

TEST_F(StaticFiles, RangesThatCannotBeServed) {
  const std::string size = std::to_string(png.size());
  Reply malformed = send("/icons/a.png", {{"Range", "bytes=abc"}});
  expectError(malformed, 416, "invalid range");
  EXPECT_FALSE(malformed.headers.has("Content-Range"));

  Reply outside = send("/icons/a.png", {{"Range", "bytes=" + size + "-"}});
  expectError(outside, 416, "invalid range: failed to overlap");
  EXPECT_EQ(outside.headers.get("Content-Range"), "bytes */" + size);

  // Asking for more than the file holds, or If-Range for another version:
  // the whole file.
  for (const auto& headers : std::vector<std::vector<std::pair<std::string, std::string>>>{
           {{"Range", "bytes=0-199,100-299"}},
           {{"Range", "bytes=0-9"}, {"If-Range", httpDate(mtime - 1)}},
       }) {
    // "0-199,100-299" adds up to 400 bytes of a 300-byte file. An If-Range date one second older
    // than the file's time does not match it. Both give 200 with the whole file.
    Reply r = send("/icons/a.png", headers);
    EXPECT_EQ(r.status, 200u);
    EXPECT_EQ(r.bodyText(), png);
    EXPECT_FALSE(r.headers.has("Content-Range"));
  }

  // An empty file is sent whole to a client that asks for its first bytes.
  dir.write("program/empty.txt", "");
  Reply empty = send("/empty.txt", {{"Range", "bytes=0-"}});
  EXPECT_EQ(empty.status, 200u);
  // The empty file gets 200 with length 0 rather than a 416.
  EXPECT_EQ(empty.headers.get("Content-Length"), "0");
}

// One part of a multipart/byteranges body: its Content-Type and Content-Range values, and the
// bytes between its blank line and the next delimiter.
struct Part {
  std::string type, range, data;
};

// Splits a multipart/byteranges body; fails the test if it is not one.
std::vector<Part> parseMultipart(const std::string& body, const std::string& boundary) {
  std::vector<Part> parts;
  const std::string delimiter = "--" + boundary;
  std::size_t at = 0;
  // The body must open with "--" and the boundary, with no preamble.
  EXPECT_EQ(body.compare(0, delimiter.size(), delimiter), 0);
  at = delimiter.size();
  // After each delimiter comes either "--\r\n", which closes the body and must be its last four
  // bytes, or "\r\n" and a part's header block.
  while (at < body.size()) {
    if (body.compare(at, 4, "--\r\n") == 0) {
      EXPECT_EQ(at + 4, body.size()) << "bytes after the closing delimiter";
      return parts;
    }
    EXPECT_EQ(body.compare(at, 2, "\r\n"), 0);
    std::size_t headEnd = body.find("\r\n\r\n", at);
    if (headEnd == std::string::npos) break;
    Part p;
    std::size_t line = at + 2;
    // Header lines run from after the delimiter's CRLF up to headEnd + 2. That bound includes the
    // last field, whose CRLF is the first half of the blank line. Fields other than the two read
    // here are skipped.
    while (line < headEnd + 2) {
      std::size_t eol = body.find("\r\n", line);
      std::string field = body.substr(line, eol - line);
      if (field.starts_with("Content-Type: ")) p.type = field.substr(14);
      if (field.starts_with("Content-Range: ")) p.range = field.substr(15);
      line = eol + 2;
    }
    // The CRLF before each delimiter belongs to the delimiter, so it is not part of the data.
    std::size_t next = body.find("\r\n" + delimiter, headEnd + 4);
    if (next == std::string::npos) break;
    p.data = body.substr(headEnd + 4, next - headEnd - 4);
    parts.push_back(p);
    // Moves past that CRLF and the delimiter, onto either "--\r\n" or the next part's "\r\n".
    at = next + 2 + delimiter.size();
  }
  // Reached when a header block or delimiter is missing, or the body ends without its closing
  // delimiter.
  ADD_FAILURE() << "unterminated multipart body";
  return parts;
}

TEST_F(StaticFiles, SeveralRangesGiveAMultipartBody) {
  // Spaces after the commas are accepted. "290-" and "-5" overlap on 295-299, yet each is sent as
  // its own part, in request order. The total of 25 bytes is far below the 300-byte file, unlike
  // the 400 bytes of the two-range case above.
  Reply r = send("/icons/a.png", {{"Range", "bytes=0-9, 290-, -5"}});
  EXPECT_EQ(r.status, 206u);
  EXPECT_FALSE(r.headers.has("Content-Range"));
  std::string type(r.headers.get("Content-Type").value_or(""));
  const std::string prefix = "multipart/byteranges; boundary=";
  ASSERT_TRUE(type.starts_with(prefix)) << type;
  const std::string boundary = type.substr(prefix.size());
  // A boundary of at least 16 characters.
  EXPECT_GE(boundary.size(), 16u);

  const std::string body = r.bodyText();
  // Content-Length must count the assembled multipart body, part headers and delimiters included.
  EXPECT_EQ(r.headers.get("Content-Length"), std::to_string(body.size()));
  std::vector<Part> parts = parseMultipart(body, boundary);
  ASSERT_EQ(parts.size(), 3u);
  const std::string size = std::to_string(png.size());
  const std::pair<std::string, std::string> want[] = {
      {"bytes 0-9/" + size, png.substr(0, 10)},
      {"bytes 290-299/" + size, png.substr(290)},
      {"bytes 295-299/" + size, png.substr(295)},
  };
  for (std::size_t i = 0; i < parts.size(); ++i) {
    EXPECT_EQ(parts[i].type, "image/png");
    EXPECT_EQ(parts[i].range, want[i].first);
    EXPECT_EQ(parts[i].data, want[i].second);
  }

  // Each reply has a boundary of its own.
  std::string other(send("/icons/a.png", {{"Range", "bytes=0-1,3-4"}}).headers.get("Content-Type").value_or(""));
  // Two replies for the same file must not share a boundary.
  EXPECT_NE(other, type);
}

TEST_F(StaticFiles, NamesNeverClimbOutOfTheProgramFolder) {
  // Each of these must give the same plain 404. The targets cover dot segments, literal or
  // percent-encoded in either letter case; encoded slashes and backslashes; overlong two-byte
  // UTF-8 forms; encoded NUL bytes; a malformed escape; a path that continues past a file; an
  // "/API" path; and Windows device names in mixed case or with an extension.
  const std::string cases[] = {
      "/../secret.txt",
      "/..%2fsecret.txt",
      "/%2e%2e/secret.txt",
      "/%2E%2E%2Fsecret.txt",
      "/icons/..%2f..%2fsecret.txt",
      "/icons/%2e%2e/%2e%2e/%2e%2e/secret.txt",
      "/..%5csecret.txt",
      "/%c0%ae%c0%ae/secret.txt",
      "/%c0%ae%c0%ae%c0%afsecret.txt",
      "/icons/a.png%00.txt",
      "/index.html%00",
      "/%zz",
      "/icons/a.png/x",  // through a file
      "/API/add",
      "/NUL",  // devices, on Windows
      "/icons/Com1.png",
      "/nul.txt",
  };
  for (const std::string& target : cases) {
    SCOPED_TRACE(target);
    expectError(send(target), 404, "404 page not found");
  }
}

// A file that served 200 gives the 404 error shape once it has been removed.
TEST_F(StaticFiles, ARemovedFileIsNotFoundWithoutCacheControl) {
  ASSERT_EQ(send("/user-icons/u0001.png").status, 200u);
  ASSERT_TRUE(files::removePath(dir.at("program/user-icons/u0001.png")));
  expectError(send("/user-icons/u0001.png"), 404, "404 page not found");
}

// Calls serveStatic directly with preset headers. A success keeps both presets, even a
// Cache-Control other than noCache's. An error drops Cache-Control but keeps X-Extra, and has no
// Cache-Control when there are no presets either.
TEST_F(StaticFiles, PresetHeadersStayOnSuccessAndGoOnErrors) {
  Headers preset;
  preset.set("Cache-Control", "max-age=5");
  preset.set("X-Extra", "kept");
  Request req;
  req.method = "GET";
  req.setTarget("/icons/a.png");
  Reply ok = serveStatic(base, req, preset);
  EXPECT_EQ(ok.headers.get("Cache-Control"), "max-age=5");
  EXPECT_EQ(ok.headers.get("X-Extra"), "kept");
  req.setTarget("/missing.png");
  Reply missing = serveStatic(base, req, preset);
  EXPECT_FALSE(missing.headers.has("Cache-Control"));
  EXPECT_EQ(missing.headers.get("X-Extra"), "kept");
  EXPECT_FALSE(serveStatic(base, req).headers.has("Cache-Control"));
}

// Over a real connection, through the route table and the session.
TEST(StaticFilesOverTheWire, HeadNotModifiedAndRanges) {
  // ProgramServer serves its own program folder over a real socket; the file is written and dated
  // there before any request.
  test::ProgramServer site;
  const std::string png = pngBytes();
  site.dir().write("icons/a.png", png);
  ASSERT_TRUE(test::setModTime(site.dir().at("icons/a.png"), mtime));

  auto head = site.send("HEAD", "/icons/a.png");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200u);
  EXPECT_EQ(head->header("content-length"), std::to_string(png.size()));
  EXPECT_EQ(head->header("cache-control"), noCacheValue);
  // HEAD carries the GET length header, but the session sends no body bytes.
  EXPECT_TRUE(head->body.empty());

  auto notModified = site.send("GET", "/icons/a.png", "If-Modified-Since: " + std::string(lastModified) + "\r\n");
  ASSERT_TRUE(notModified);
  EXPECT_EQ(notModified->status, 304u);
  EXPECT_FALSE(notModified->header("content-length"));
  EXPECT_FALSE(notModified->header("content-type"));
  EXPECT_EQ(notModified->header("last-modified"), lastModified);
  EXPECT_EQ(notModified->header("cache-control"), noCacheValue);

  auto part = site.send("GET", "/icons/a.png", "Range: bytes=0-99\r\n");
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206u);
  EXPECT_EQ(part->body, png.substr(0, 100));
}

}  // namespace
}  // namespace brixom::web
