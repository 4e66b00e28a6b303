// API dispatch over real connections: the method check, body reading and
// decoding, and routing by the decoded path.
#include <gtest/gtest.h>

#include <cmath>

#include "support/program_server.hpp"
#include "web/json_reply.hpp"

namespace brixom::test {
namespace {

TEST(API, DispatchTable) {
  ProgramServer site;
  struct Case {
    std::string method, target, body;
    unsigned status;
    std::string reply;
  };
  // The cases fix the order of checks. The method comes first, so an unparsable PUT body gets 405,
  // and the check is case-sensitive, so "post" also gets 405. Next the body must decode to an
  // object or null, with trailing whitespace allowed but no trailing text. The route is looked up
  // only after that, so an unknown route gives 404 only when the body is good. An escaped path and
  // a query string both reach the add handler, which then rejects the body.
  const Case cases[] = {
      {"GET", "/api/add", "", 405, R"({"error":"post only"})"},
      {"PUT", "/api/add", "{not json", 405, R"({"error":"post only"})"},
      {"post", "/api/add", "{}", 405, R"({"error":"post only"})"},
      {"POST", "/api/restore", "", 400, R"({"error":"bad json"})"},
      {"POST", "/api/nothing", "[]", 400, R"({"error":"bad json"})"},
      {"POST", "/api/nothing", "\"x\"", 400, R"({"error":"bad json"})"},
      {"POST", "/api/nothing", "{}x", 400, R"({"error":"bad json"})"},
      {"POST", "/api/nothing", "{} \t\r\n", 404, R"({"error":"unknown route"})"},
      {"POST", "/api/add/", "{}", 404, R"({"error":"unknown route"})"},
      {"POST", "/api/library", "{}", 404, R"({"error":"unknown route"})"},
      {"POST", "/api/add%3Fx", "{}", 400, R"({"error":"need png dataUrl"})"},
      {"POST", "/api/add?x=1", "null", 400, R"({"error":"need png dataUrl"})"},
      {"POST", "/api/restore", "null", 200, R"({"ok":true})"},
      {"POST", "/api/restore", R"({"any":"thing"})", 200, R"({"ok":true})"},
  };
  for (const auto& c : cases) {
    auto r = site.send(c.method, c.target, "", c.body);
    ASSERT_TRUE(r) << c.method << " " << c.target;
    EXPECT_EQ(r->status, c.status) << c.method << " " << c.target << " " << c.body;
    EXPECT_EQ(r->body, c.reply) << c.method << " " << c.target << " " << c.body;
    EXPECT_EQ(r->header("content-type"), "application/json");
    EXPECT_EQ(r->header("cache-control"), "no-store");
    // Content-Length is the byte size of the JSON reply.
    EXPECT_EQ(r->header("content-length"), std::to_string(c.reply.size()));
  }
}

TEST(API, HeadGetsTheHeadersOfA405) {
  ProgramServer site;
  auto r = site.send("HEAD", "/api/add");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 405u);
  // 21 is the size of the 405 reply {"error":"post only"}, which the HEAD response announces but
  // doesn't send.
  EXPECT_EQ(r->header("content-length"), "21");
  EXPECT_EQ(r->body, "");
}

TEST(API, RestoreNeedsADecodableBodyBeforeItClearsAnything) {
  ProgramServer site;
  site.dir().write("user-icons/hidden.json", R"(["i0001"])");
  // An empty body is bad JSON, so the hidden list stays as it was; "{}" then empties it.
  ASSERT_EQ(site.post("/api/restore", "")->status, 400u);
  EXPECT_EQ(site.dir().read("user-icons/hidden.json"), R"(["i0001"])");
  ASSERT_EQ(site.post("/api/restore", "{}")->status, 200u);
  EXPECT_EQ(site.dir().read("user-icons/hidden.json"), "[]");
}

TEST(API, EncodeFailureIsAPlainTextReply) {
  // An Answer with no JSON value can't be encoded, so the reply falls back to a plain-text 500
  // with no caching or length headers.
  web::Reply r = web::writeJSON(library::Answer{200, std::nullopt});
  EXPECT_EQ(r.status, 500u);
  EXPECT_EQ(r.bodyText(), "encode failed\n");
  EXPECT_EQ(r.headers.get("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(r.headers.get("X-Content-Type-Options"), "nosniff");
  EXPECT_FALSE(r.headers.has("Cache-Control"));
  EXPECT_FALSE(r.headers.has("Content-Length"));
  // NaN has no JSON form, so encoding it fails too.
  EXPECT_EQ(web::writeJSON(200, json::Value(std::nan(""))).status, 500u);
}

}  // namespace
}  // namespace brixom::test
