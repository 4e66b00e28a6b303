// Whole raw HTTP requests through the real request parser, the real route
// table and every handler, in process, as a connection's session runs them.
//
// The first input byte sets how the rest is sent; the rest is the raw bytes
// of one or more pipelined requests:
//   bit 0      a Host header naming this server goes in after the first line
//              (as a browser sends it), bit 2 picks "localhost:3899" for it;
//   bit 1      so does an Origin naming this server;
//   bits 3-5   the size of the pieces the bytes arrive in (1 byte to all);
// so that most inputs pass the guards and reach the handlers.
//
// Every reply passes the checks of reply_checks.hpp and these: its status
// line and header read back as HTTP; an API reply's body reads as JSON; a
// redirect leads to a clean path; nothing succeeds for a foreign Host; the
// user's list still reads after any change; and nothing beside the program
// folder changes.
#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "check.hpp"
#include "core/json.hpp"
#include "library/operations.hpp"
#include "program_folder.hpp"
#include "reply_checks.hpp"
#include "web/http.hpp"
#include "web/json_reply.hpp"
#include "web/routes.hpp"
#include "web/server.hpp"
#include "web/session.hpp"
#include "web/url.hpp"

using namespace brixom;
using fuzz::printable;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// The connection's bytes, handed out in pieces of at most `piece` bytes.
class InputStream {
 public:
  InputStream(std::string_view bytes, std::size_t piece) : rest_(bytes), piece_(piece) {}

  template <class Buffers>
  std::size_t read_some(const Buffers& buffers, boost::system::error_code& ec) {
    if (rest_.empty()) {
      ec = asio::error::eof;
      return 0;
    }
    ec = {};
    const std::size_t n = asio::buffer_copy(buffers, asio::buffer(rest_.data(), std::min(rest_.size(), piece_)));
    rest_.remove_prefix(n);
    return n;
  }
  template <class Buffers>
  std::size_t read_some(const Buffers& buffers) {
    boost::system::error_code ec;
    return read_some(buffers, ec);
  }

 private:
  std::string_view rest_;
  std::size_t piece_;
};

using Parser = http::request_parser<http::string_body>;

constexpr std::array<std::size_t, 8> pieceSizes{1, 2, 7, 64, 512, 4096, 65536, std::size_t(-1)};

bool namesThisServer(std::string_view host) {
  return web::equalsIgnoreCase(host, "127.0.0.1:3899") || web::equalsIgnoreCase(host, "localhost:3899");
}

bool underAPI(std::string_view cleanPath) { return cleanPath == "/api" || cleanPath.starts_with("/api/"); }

// The status line and header block as sent read back as an HTTP response.
void checkHead(const web::Reply& reply, const web::Request& req, bool keepAlive) {
  const bool head = req.method == "HEAD";
  const std::string text = web::serializeHead(reply, req.version, keepAlive, head);
  http::response_parser<http::empty_body> parser;
  parser.skip(true);  // the head alone
  boost::system::error_code ec;
  parser.put(asio::buffer(text), ec);
  CHECK(!ec && parser.is_header_done(), "the reply's head does not read: " + printable(text) + " " + ec.message());
  CHECK(parser.get().result_int() == reply.status);
  CHECK(parser.get().keep_alive() == keepAlive, "keep-alive announced wrongly: " + printable(text));
  const bool hasBody = !head && reply.status >= 200 && reply.status != 204 && reply.status != 304;
  if (hasBody) {
    auto length = parser.content_length();
    CHECK(length && *length == reply.bodySize(), "Content-Length sent does not fit the body: " + printable(text));
  }
}

void checkRouted(const web::Request& req, const web::Reply& reply) {
  const std::string what = req.method + " " + printable(req.target);
  const std::string clean = web::cleanURLPath(req.path);

  // The guards stand before everything.
  const auto host = req.headers.get("Host");
  if (reply.status < 300 || reply.status == 304) {
    CHECK(host ? namesThisServer(*host) : req.version == 10, "served for Host " + printable(host.value_or("-")) +
                                                                 ": " + what);
  }

  if (reply.status == 307) {
    const std::string_view location = reply.headers.get("Location").value_or("");
    const std::string_view path = location.substr(0, location.find('?'));
    CHECK(web::cleanURLPath(path) == path, "a redirect to an unclean path " + printable(location) + ": " + what);
    CHECK(path != req.path, "a redirect to the same path: " + what);
  }

  if (reply.headers.get("Content-Type") == "application/json") {
    CHECK(reply.headers.get("Cache-Control") == "no-store", "an API reply that may be stored: " + what);
    auto body = json::read(reply.bodyText());
    CHECK(body.has_value(), "an API reply that is not JSON: " + printable(reply.bodyText()) + " for " + what);
  } else if (clean.starts_with("/api/") && clean == req.path && host && namesThisServer(*host)) {
    CHECK(reply.status == 500 && reply.headers.has("Content-Type"), "a non-JSON API reply for " + what);
  }
}

// Reads the body as the session does; false when the reply is already made.
// Throws std::length_error for a trailer field over 64 KB.
bool readBody(InputStream& stream, beast::flat_buffer& buffer, Parser& parser, web::Request& req,
              std::uint64_t limit, web::Reply& reply) {
  auto length = parser.content_length();
  if (length && *length > limit) {
    reply = web::writeJSON(413, web::errorValue("body too large"));
    reply.close = true;
    return false;
  }
  parser.body_limit(limit);
  boost::system::error_code ec;
  // A trailer field over Beast's 64 KB throws; the session's guard around
  // the request closes the connection then, without a reply.
  http::read(stream, buffer, parser, ec);
  if (ec == http::error::body_limit) {
    reply = web::writeJSON(413, web::errorValue("body too large"));
    reply.close = true;
    return false;
  }
  if (ec) {
    req.bodyFailed = true;
    return true;
  }
  req.body = std::move(parser.get().body());
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ProgramFolder& folder = fuzz::ProgramFolder::instance();
  static const web::Dispatch dispatch = web::makeRoutes(folder.paths(), web::Site{"127.0.0.1", 3899});
  if (size == 0) return 0;

  const std::uint8_t how = data[0];
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string extra;
  if (how & 1) extra += (how & 4) ? "Host: localhost:3899\r\n" : "Host: 127.0.0.1:3899\r\n";
  if (how & 2) extra += "Origin: http://127.0.0.1:3899\r\n";
  if (!extra.empty()) {
    const auto lineEnd = bytes.find('\n');
    if (lineEnd != std::string::npos) bytes.insert(lineEnd + 1, extra);
  }

  InputStream stream(bytes, pieceSizes[(how >> 3) & 7]);
  beast::flat_buffer buffer;
  const web::ServerOptions options;
  bool changed = false;

  for (int served = 0; served < 16; ++served) {
    Parser parser;
    parser.header_limit(static_cast<std::uint32_t>(options.maxHeaderBytes));
    parser.body_limit(boost::none);
    boost::system::error_code ec;
    try {
      http::read_header(stream, buffer, parser, ec);
    } catch (const std::length_error&) {
      break;  // a field over Beast's 64 KB: answered 431 like a header over the limit
    }
    if (ec) break;  // answered 431 or 400, or the connection just ends

    auto built = web::requestFromHeader(parser.get(), "127.0.0.1:50000");
    if (const unsigned* refusal = std::get_if<unsigned>(&built)) {
      CHECK(*refusal == 400 || *refusal == 505);
      break;
    }
    web::Request req = std::move(std::get<web::Request>(built));
    bool keepAlive = parser.get().keep_alive();
    bool bodyPending = !parser.is_done();

    web::Decision decision = dispatch(req);
    web::Reply reply;
    if (decision.reply) {
      reply = std::move(*decision.reply);
    } else {
      bool go = true;
      try {
        if (decision.readBody && bodyPending) go = readBody(stream, buffer, parser, req, decision.bodyLimit, reply);
      } catch (const std::length_error&) {
        break;
      }
      bodyPending = !parser.is_done();
      if (go) {
        changed = changed || (req.method == "POST" && underAPI(req.path));
        reply = decision.handler(req);
      }
    }
    if (bodyPending || reply.close || req.bodyFailed) keepAlive = false;

    fuzz::checkReply(req, reply, folder);
    checkHead(reply, req, keepAlive);
    checkRouted(req, reply);
    if (!keepAlive) break;
  }

  if (changed) {
    // Whatever was added or removed, the lists still read.
    const web::Reply listing = web::writeJSON(library::handleLibrary(folder.paths()));
    auto list = json::read(listing.bodyText());
    CHECK(listing.status == 200 && list && list->asArray(), "the listing no longer reads");
    folder.resetUserFiles();
  }
  CHECK(folder.outsideUntouched(), "something changed beside the program folder");
  return 0;
}
