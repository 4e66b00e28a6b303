// The server core over real loopback connections: framing, keep-alive, the
// header time-out, malformed and oversized requests, and a handler that
// throws.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "support/raw_http.hpp"
#include "support/test_server.hpp"
#include "web/http.hpp"

namespace brixom::test {
namespace {

using namespace std::chrono_literals;

// The handler used by most tests replies 200 with method, target and body joined by spaces, so an
// empty body leaves a trailing space in the expected text. The path /throw throws instead of
// replying.
web::Reply echo(const web::Request& req) {
  if (req.path == "/throw") throw std::runtime_error("handler blew up");
  web::Reply r;
  r.headers.set("Content-Type", "text/plain");
  r.setBody(req.method + " " + req.target + " " + req.body);
  return r;
}

// Three requests share one connection; each reply must have a Date header, a Content-Length equal
// to its body, and a keep-alive mark.
TEST(Server, AnswersWithDateAndLengthAndKeepsTheConnection) {
  TestServer server(handlerOnly(echo));
  RawClient c(server.port());
  for (int i = 0; i < 3; ++i) {
    c.send(requestText("GET", "/x?" + std::to_string(i), server.port()));
    auto r = c.read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200u);
    EXPECT_EQ(r->body, "GET /x?" + std::to_string(i) + " ");
    EXPECT_TRUE(r->header("date"));
    EXPECT_EQ(r->header("content-length"), std::to_string(r->body.size()));
    EXPECT_TRUE(r->keepAlive);
  }
}

TEST(Server, PipelinedRequestsAreAnsweredInOrder) {
  TestServer server(handlerOnly(echo));
  RawClient c(server.port());
  // Both requests go out in one write, the second carrying the body xyz, and the replies must come
  // back in the order sent.
  c.send(requestText("GET", "/a", server.port()) + requestText("POST", "/b", server.port(), "", "xyz"));
  auto a = c.read();
  auto b = c.read();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->body, "GET /a ");
  EXPECT_EQ(b->body, "POST /b xyz");
}

// HTTP/1.0 closes after one reply by default. With Connection: keep-alive the reply repeats that
// header, and a second request on the same connection is served.
TEST(Server, HttpOneZeroClosesUnlessAskedToKeepAlive) {
  TestServer server(handlerOnly(echo));
  {
    RawClient c(server.port());
    c.send("GET /plain HTTP/1.0\r\n\r\n");
    auto r = c.read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200u);
    EXPECT_TRUE(c.closedWithin(2s));
  }
  {
    RawClient c(server.port());
    c.send("GET /one HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
    auto r = c.read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->header("connection"), "keep-alive");
    c.send("GET /two HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
    auto r2 = c.read();
    ASSERT_TRUE(r2);
    EXPECT_EQ(r2->body, "GET /two ");
  }
}

TEST(Server, HeadRepliesCarryNoBody) {
  TestServer server(handlerOnly(echo));
  RawClient c(server.port());
  // HEAD and the next GET are sent back to back, so any body after the HEAD reply would be misread
  // as the GET reply.
  c.send(requestText("HEAD", "/h", server.port()));
  c.send(requestText("GET", "/after", server.port()));
  auto head = c.read(true);
  ASSERT_TRUE(head);
  // Content-Length reports the size the body would have had, yet no bytes follow.
  EXPECT_EQ(head->header("content-length"), "8");  // "HEAD /h "
  EXPECT_EQ(head->body, "");
  // Had a body been sent, it would be read as the next reply.
  auto next = c.read();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->body, "GET /after ");
}

TEST(Server, ExpectContinueGetsAnInterimReply) {
  TestServer server(handlerOnly(echo));
  RawClient c(server.port());
  // The body is sent only after the 100 reply has been read; the final reply follows it.
  c.send("POST /up HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n");
  auto interim = c.read();
  ASSERT_TRUE(interim);
  EXPECT_EQ(interim->status, 100u);
  c.send("hello");
  auto r = c.read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "POST /up hello");
}

TEST(Server, MalformedRequestsGet400AndTheConnectionCloses) {
  TestServer server(handlerOnly(echo));
  // Four bad requests: no valid request line, a header line without a colon, a broken percent
  // escape, and a target without a leading slash. Each gets 400 and has its connection closed.
  for (std::string bad : {"GARBAGE\r\n\r\n", "GET /x HTTP/1.1\r\nBad Header\r\n\r\n", "GET /%zz HTTP/1.1\r\nHost: a\r\n\r\n",
                          "GET x HTTP/1.1\r\nHost: a\r\n\r\n"}) {
    RawClient c(server.port());
    c.send(bad);
    auto r = c.read();
    ASSERT_TRUE(r) << bad;
    EXPECT_EQ(r->status, 400u) << bad;
    EXPECT_TRUE(c.closedWithin(2s)) << bad;
  }
}

TEST(Server, OversizedHeaderGets431) {
  TestServer server(handlerOnly(echo));
  RawClient c(server.port());
  // 1100 KiB of header exceeds the header limit.
  c.send("GET / HTTP/1.1\r\nHost: a\r\nX-Big: " + std::string(1100 * 1024, 'a') + "\r\n\r\n");
  auto r = c.read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 431u);
}

// A single field longer than the parser can hold (64 KB), in a header below
// the limit, is refused the same way; the server goes on serving.
TEST(Server, OversizedFieldGets431) {
  TestServer server(handlerOnly(echo));
  RawClient c(server.port());
  c.send("GET / HTTP/1.1\r\nHost: a\r\nX-Big: " + std::string(100 * 1024, 'a') + "\r\n\r\n");
  auto r = c.read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 431u);

  // A fresh connection shows the server still answers after the refusal.
  RawClient next(server.port());
  next.send(requestText("GET", "/after", server.port()));
  auto after = next.read();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->body, "GET /after ");
}

TEST(Server, MalformedChunkedBodyMarksTheBodyAsFailed) {
  std::atomic<bool> sawFailure{false};
  // A chunk size of zz is not hex, yet the handler still runs, sees bodyFailed and picks 400. The
  // flag is atomic because the handler writes it and the test reads it.
  TestServer server(handlerOnly([&](const web::Request& req) {
    sawFailure = req.bodyFailed;
    return web::textReply(req.bodyFailed ? 400 : 200, "done");
  }));
  RawClient c(server.port());
  c.send("POST /b HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n");
  auto r = c.read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400u);
  EXPECT_TRUE(sawFailure);
}

// A body whose only chunk is the last, with the bytes after it arriving one
// at a time, is read to its end (debug builds of the parser used to abort).
TEST(Server, LastChunkFirstArrivingByteByByte) {
  TestServer server(handlerOnly(echo));
  RawClient c(server.port());
  c.send("POST /b HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n");
  // The 50 ms pauses make the final CR and LF arrive as separate reads.
  for (const char* rest : {"\r", "\n"}) {
    std::this_thread::sleep_for(50ms);
    c.send(rest);
  }
  auto r = c.read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200u);
  EXPECT_EQ(r->body, "POST /b ");
}

TEST(Server, HeaderTimeoutClosesSlowClientsOnly) {
  web::ServerOptions opts;
  // The header time-out is 300 ms. A header left unfinished loses its connection within 3 s, while
  // a connection that has finished one exchange may sit idle for 600 ms, twice the time-out, and
  // still be served.
  opts.headerTimeout = 300ms;
  TestServer server(handlerOnly(echo), opts);

  // A header that never ends loses its connection.
  RawClient slow(server.port());
  slow.send("GET / HTTP/1.1\r\nHost: a\r\n");
  EXPECT_TRUE(slow.closedWithin(3s));

  // An idle keep-alive connection is not timed: its next request may come
  // much later than the time-out.
  RawClient idle(server.port());
  idle.send(requestText("GET", "/first", server.port()));
  ASSERT_TRUE(idle.read());
  std::this_thread::sleep_for(600ms);
  idle.send(requestText("GET", "/second", server.port()));
  auto r = idle.read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "GET /second ");
}

TEST(Server, AThrowingHandlerClosesOnlyItsConnection) {
  TestServer server(handlerOnly(echo));
  RawClient other(server.port());
  other.send(requestText("GET", "/before", server.port()));
  ASSERT_TRUE(other.read());

  // The victim's read fails because its connection closes without a reply; the other connection,
  // used before and after, keeps working.
  RawClient victim(server.port());
  victim.send(requestText("GET", "/throw", server.port()));
  EXPECT_FALSE(victim.read());

  other.send(requestText("GET", "/after", server.port()));
  auto r = other.read();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "GET /after ");
}

TEST(Server, SecondListenerOnTheSameAddressFails) {
  // Port 0 lets the system pick a free port. Listening again on the port it picked fails, and the
  // error text names the address and port.
  auto first = web::Server::listen("127.0.0.1", 0);
  ASSERT_TRUE(first);
  auto second = web::Server::listen("127.0.0.1", (*first)->port());
  ASSERT_FALSE(second);
  EXPECT_NE(second.error().text().find("127.0.0.1:" + std::to_string((*first)->port())), std::string::npos);
}

}  // namespace
}  // namespace brixom::test
