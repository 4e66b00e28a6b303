// The route table over real connections: redirects, which entry takes which
// path, and the Host and Origin guards in front of everything.
#include <gtest/gtest.h>


#include "support/program_server.hpp"

namespace brixom::test {
namespace {

using namespace std::chrono_literals;

// Each test gets its own ProgramServer, with an index page and one user icon written into its
// folder. The tests use dir() to see which routes wrote files.
class Routes : public ::testing::Test {
 protected:
  Routes() {
    site_.dir().write("index.html", "<p>pane</p>");
    site_.dir().write("user-icons/u0001.png", "PNG");
  }
  // Sends one request through the site and returns the reply as an optional, which each test
  // checks with ASSERT_TRUE before use.
  std::optional<RawResponse> send(const std::string& method, const std::string& target,
                                  const std::string& headers = "", const std::string& body = "") {
    return site_.send(method, target, headers, body);
  }
  ProgramServer site_;
};

// Every case is answered 307 to the cleaned target: /api gains its slash, doubled slashes
// collapse, "." and ".." segments are resolved, and the query is kept. Only GET and HEAD get a
// Content-Type, only GET gets a body, and no redirect carries Cache-Control.
TEST_F(Routes, RedirectsToTheCleanPath) {
  struct Case {
    std::string method, target, location;
    bool htmlType, body;
  };
  const Case cases[] = {
      {"GET", "/api", "/api/", true, true},
      {"GET", "/api?x=1", "/api/?x=1", true, true},
      {"HEAD", "/api", "/api/", true, false},
      {"POST", "/api", "/api/", false, false},
      {"GET", "//user-icons//u0001.png", "/user-icons/u0001.png", true, true},
      {"GET", "/icons/../user-icons/u0001.png", "/user-icons/u0001.png", true, true},
      {"POST", "/api/./add?q", "/api/add?q", false, false},
      {"GET", "/a/./b/", "/a/b/", true, true},
  };
  for (const auto& c : cases) {
    auto r = send(c.method, c.target);
    ASSERT_TRUE(r) << c.target;
    EXPECT_EQ(r->status, 307u) << c.target;
    EXPECT_EQ(r->header("location"), c.location) << c.target;
    EXPECT_EQ(r->header("content-type").has_value(), c.htmlType) << c.method << " " << c.target;
    EXPECT_EQ(!r->body.empty(), c.body) << c.method << " " << c.target;
    EXPECT_FALSE(r->header("cache-control")) << c.target;
  }
}

// Under /api/ every route wants POST except library, which answers only GET: HEAD there gets 405
// and POST gets unknown route. The trailing slash in /api/library/ sends it to the POST-only
// handler instead. Paths are case-sensitive, so /API and /Api fall through to the plain-text 404
// of the static files.
TEST_F(Routes, EachPathReachesItsEntry) {
  struct Case {
    std::string method, target;
    unsigned status;
    std::string bodyPart;
  };
  const Case cases[] = {
      {"GET", "/api/", 405, R"({"error":"post only"})"},
      {"GET", "/api/library", 200, "["},
      {"GET", "/api/library?x=1", 200, "["},
      {"HEAD", "/api/library", 405, ""},
      {"POST", "/api/library", 404, R"({"error":"unknown route"})"},
      {"GET", "/api/library/", 405, R"({"error":"post only"})"},
      {"GET", "/API/add", 404, "404 page not found\n"},
      {"GET", "/Api/library", 404, "404 page not found\n"},
      {"GET", "/", 200, "<p>pane</p>"},
  };
  for (const auto& c : cases) {
    // POSTs carry an empty JSON object as their body.
    auto r = send(c.method, c.target, "", c.method == "POST" ? "{}" : "");
    ASSERT_TRUE(r) << c.target;
    EXPECT_EQ(r->status, c.status) << c.method << " " << c.target;
    // An empty bodyPart, used for HEAD, is always found.
    EXPECT_NE(r->body.find(c.bodyPart), std::string::npos) << c.method << " " << c.target << ": " << r->body;
  }
}

// exchange sends the request text as written, so the Host line can be wrong or missing. Another
// host gets 403, in plain text for pages and in JSON for the API. The name is matched in any
// letter case, and a Host without the port is refused too. HTTP/1.1 without a Host is a 400, while
// HTTP/1.0 without one is served.
TEST_F(Routes, HostGuardRefusesOtherNames) {
  auto port = std::to_string(site_.port());
  struct Case {
    std::string request;
    unsigned status;
    std::string body;
  };
  const Case cases[] = {
      {"GET / HTTP/1.1\r\nHost: evil.example:" + port + "\r\n\r\n", 403, "403 Forbidden\n"},
      {"GET /api/library HTTP/1.1\r\nHost: evil.example\r\n\r\n", 403, R"({"error":"forbidden host"})"},
      {"POST /api/restore HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n\r\n{}", 403,
       R"({"error":"forbidden host"})"},
      {"GET / HTTP/1.1\r\nHost: LOCALHOST:" + port + "\r\n\r\n", 200, "<p>pane</p>"},
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n\r\n", 200, "<p>pane</p>"},
      {"GET / HTTP/1.1\r\n\r\n", 400, ""},
      {"GET / HTTP/1.0\r\n\r\n", 200, "<p>pane</p>"},
  };
  for (const auto& c : cases) {
    auto r = exchange(site_.port(), c.request);
    ASSERT_TRUE(r) << c.request;
    EXPECT_EQ(r->status, c.status) << c.request;
    EXPECT_NE(r->body.find(c.body), std::string::npos) << c.request << r->body;
  }
  // The refused restore wrote nothing.
  EXPECT_FALSE(site_.dir().exists("user-icons/hidden.json"));
}

TEST_F(Routes, OriginGuardRefusesOtherPagesBeforeTheBodyIsRead) {
  auto port = std::to_string(site_.port());
  for (std::string origin : {std::string("http://evil.example"), std::string("null"), std::string("http://127.0.0.1:1"), "https://localhost:" + port}) {
    auto r = send("POST", "/api/restore", "Origin: " + origin + "\r\n", "{}");
    ASSERT_TRUE(r) << origin;
    EXPECT_EQ(r->status, 403u) << origin;
    EXPECT_EQ(r->body, R"({"error":"forbidden origin"})");
  }
  EXPECT_FALSE(site_.dir().exists("user-icons/hidden.json"));

  // The two allowed origins pass, and the restore writes user-icons/hidden.json.
  for (const std::string& origin : {"http://localhost:" + port, "http://127.0.0.1:" + port}) {
    auto r = send("POST", "/api/restore", "Origin: " + origin + "\r\n", "{}");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200u) << origin;
  }
  EXPECT_TRUE(site_.dir().exists("user-icons/hidden.json"));

  // Static files are not under the Origin guard.
  auto page = send("GET", "/", "Origin: http://evil.example\r\n");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200u);
}

// Content-Length 67108865 is one byte over 64 MiB (67108864). The 413 arrives and the connection
// closes without the client sending any body.
TEST_F(Routes, OversizedAPIBodiesAreRefusedWithoutReadingThem) {
  RawClient c(site_.port());
  c.send("POST /api/add HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(site_.port()) +
         "\r\nContent-Length: 67108865\r\n\r\n");
  auto r = c.read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413u);
  EXPECT_EQ(r->body, R"({"error":"body too large"})");
  EXPECT_TRUE(c.closedWithin(2s));

  // Chunked: counted as it arrives.
  RawClient chunked(site_.port());
  // The chunk size 5000000 is hex for 83,886,080 bytes, past the limit. The 413 arrives after only
  // 1000 of those bytes, and /api/add writes no user.json.
  chunked.send("POST /api/add HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(site_.port()) +
               "\r\nTransfer-Encoding: chunked\r\n\r\n5000000\r\n" + std::string(1000, 'a'));
  auto r2 = chunked.read();
  ASSERT_TRUE(r2);
  EXPECT_EQ(r2->status, 413u);
  EXPECT_FALSE(site_.dir().exists("user-icons/user.json"));
}

}  // namespace
}  // namespace brixom::test
