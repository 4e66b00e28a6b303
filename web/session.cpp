#include "web/session.hpp"

#include <array>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "core/log.hpp"
#include "web/json_reply.hpp"
#include "web/url.hpp"

namespace brixom::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

std::string serializeHead(const Reply& reply, unsigned version, bool keepAlive, bool headRequest) {
  std::string out;
  out.reserve(256);
  out += version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
  out += std::to_string(reply.status);
  out += ' ';
  out += reasonPhrase(reply.status);
  out += "\r\n";
  bool bodyAllowed = reply.status >= 200 && reply.status != 204 && reply.status != 304;
  for (const auto& [name, value] : reply.headers) {
    if (equalsIgnoreCase(name, "Connection") || equalsIgnoreCase(name, "Date")) continue;
    out += name;
    out += ": ";
    out += value;
    out += "\r\n";
  }
  if (bodyAllowed && !reply.headers.has("Content-Length") && !(headRequest && reply.body.empty())) {
    out += "Content-Length: ";
    out += std::to_string(reply.bodySize());
    out += "\r\n";
  }
  out += "Date: ";
  out += httpDate(std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count());
  out += "\r\n";
  if (!keepAlive) {
    out += "Connection: close\r\n";
  } else if (version == 10) {
    out += "Connection: keep-alive\r\n";
  }
  out += "\r\n";
  return out;
}

namespace {

// Splits an absolute-form target ("http://host:port/path") into the
// authority and the origin-form; false when the target has neither form.
bool originForm(std::string& target, std::optional<std::string>& authority) {
  if (!target.empty() && target[0] == '/') return true;
  constexpr std::string_view scheme = "http://";
  if (target.size() < scheme.size() || !equalsIgnoreCase(target.substr(0, scheme.size()), scheme)) return false;
  std::size_t start = scheme.size();
  std::size_t end = target.find_first_of("/?", start);
  authority = target.substr(start, end == std::string::npos ? std::string::npos : end - start);
  std::string rest = end == std::string::npos ? "/" : target.substr(end);
  if (rest[0] == '?') rest.insert(0, "/");
  target = rest;
  return true;
}

}  // namespace

std::variant<Request, unsigned> requestFromHeader(const http::request_header<>& msg, const std::string& peer) {
  Request req;
  req.method = std::string(msg.method_string());
  if (msg.version() < 10 || msg.version() > 11) return 505u;
  req.version = msg.version();
  req.peer = peer;
  for (const auto& field : msg) req.headers.add(std::string(field.name_string()), std::string(field.value()));
  std::string target(msg.target());
  std::optional<std::string> authority;
  if (!originForm(target, authority)) return 400u;
  if (authority) req.headers.set("Host", *authority);
  req.setTarget(std::move(target));
  if (!percentDecode(req.path)) return 400u;
  return req;
}

namespace {

using Parser = http::request_parser<http::string_body>;

class Session {
 public:
  Session(std::shared_ptr<asio::io_context> ctx, tcp::socket socket, std::shared_ptr<const Dispatch> dispatch,
          ServerOptions options)
      : ctx_(std::move(ctx)), stream_(std::move(socket)), dispatch_(std::move(dispatch)), options_(options) {
    error_code ec;
    auto ep = stream_.socket().remote_endpoint(ec);
    if (!ec) peer_ = ep.address().to_string() + ":" + std::to_string(ep.port());
    // A reply goes out in several writes (head, then body); without this the
    // second waits for the client's delayed acknowledgement of the first.
    stream_.socket().set_option(tcp::no_delay(true), ec);
  }

  const std::string& peer() const { return peer_; }

  void run() {
    bool first = true;
    for (;;) {
      if (!serveOne(first)) break;
      first = false;
    }
    error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.socket().close(ec);
  }

 private:
  // Runs one asynchronous operation on the connection's own context to its
  // end; the stream's expiry, when set, is the only other thing that runs.
  template <class Start>
  error_code await(Start&& start) {
    error_code result;
    start([&result](error_code ec, std::size_t = 0) { result = ec; });
    ctx_->restart();
    ctx_->run();
    return result;
  }

  bool writeAll(std::string_view bytes) {
    error_code ec;
    asio::write(stream_.socket(), asio::buffer(bytes.data(), bytes.size()), ec);
    return !ec;
  }

  void sendPlain(unsigned status, std::string_view text) {
    Reply r = textReply(status, text);
    r.close = true;
    std::string head = serializeHead(r, 11, false, false);
    writeAll(head);
    writeAll(r.bodyText());
  }

  // Sends the head and the body, gathering the head and whatever text and
  // file bytes are at hand into as few writes as possible: a small reply
  // goes out in one.
  bool sendReply(const Reply& reply, const Request& req, bool keepAlive) {
    bool head = req.method == "HEAD";
    std::string pending = serializeHead(reply, req.version, keepAlive, head);
    if (head || reply.status == 304 || reply.status == 204) return writeAll(pending);
    std::vector<char> chunk;
    for (const auto& piece : reply.body) {
      if (auto* s = std::get_if<std::string>(&piece)) {
        pending += *s;
        continue;
      }
      const FileSpan& span = std::get<FileSpan>(piece);
      if (!reply.file) return false;
      if (chunk.empty()) chunk.resize(256 * 1024);
      std::uint64_t done = 0;
      while (done < span.length) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), span.length - done));
        auto n = reply.file->readAt(span.offset + done, std::span<char>(chunk.data(), want));
        // A file that shrank under us cannot fill the promised length.
        if (!n || *n == 0) return false;
        std::array<asio::const_buffer, 2> bufs{asio::buffer(pending), asio::buffer(chunk.data(), *n)};
        error_code ec;
        asio::write(stream_.socket(), bufs, ec);
        if (ec) return false;
        pending.clear();
        done += *n;
      }
    }
    return pending.empty() || writeAll(pending);
  }

  bool serveOne(bool first) {
    Parser parser;
    parser.header_limit(static_cast<std::uint32_t>(options_.maxHeaderBytes));
    parser.body_limit(boost::none);

    // Idle keep-alive connections may wait as long as they like; the header
    // clock starts with the first byte of the request (or at once for the
    // first request, and when a pipelined request is already buffered).
    if (!first && buffer_.size() == 0) {
      error_code ec = await([&](auto h) { stream_.socket().async_wait(tcp::socket::wait_read, h); });
      if (ec) return false;
    }
    stream_.expires_after(options_.headerTimeout);
    error_code ec;
    try {
      ec = await([&](auto h) { http::async_read_header(stream_, buffer_, parser, h); });
    } catch (const std::length_error&) {
      // Beast keeps a field's name and value in at most 64 KB each and
      // throws for a longer one, though the header is within its limit.
      ec = http::error::header_limit;
    }
    stream_.expires_never();
    if (ec) {
      // A client that went away or ran out of time just loses the
      // connection; a malformed header gets an answer first.
      if (ec == http::error::header_limit) {
        sendPlain(431, "431 Request Header Fields Too Large");
      } else if (ec.category() == http::make_error_code(http::error::bad_method).category() &&
                 ec != http::error::end_of_stream && ec != http::error::partial_message) {
        sendPlain(400, "400 Bad Request");
      }
      return false;
    }

    auto& msg = parser.get();
    auto built = requestFromHeader(msg, peer_);
    if (auto* refusal = std::get_if<unsigned>(&built)) {
      sendPlain(*refusal, *refusal == 505 ? "505 HTTP Version Not Supported" : "400 Bad Request");
      return false;
    }
    Request req = std::move(std::get<Request>(built));

    bool keepAlive = msg.keep_alive();
    bool bodyPending = !parser.is_done();

    Decision decision;
    Reply reply;
    bool ok = true;
    try {
      decision = (*dispatch_)(req);
      if (decision.reply) {
        reply = std::move(*decision.reply);
      } else {
        if (decision.readBody && bodyPending) readBody(parser, req, decision.bodyLimit, reply, ok);
        bodyPending = !parser.is_done();
        if (ok) reply = decision.handler(req);
      }
    } catch (const std::exception& e) {
      log::line("http: panic serving %v: %v\n%s", peer_, e.what(), requestLine(req));
      return false;
    } catch (...) {
      log::line("http: panic serving %v: %v\n%s", peer_, "unknown exception", requestLine(req));
      return false;
    }
    if (bodyPending || reply.close || req.bodyFailed) keepAlive = false;
    if (!sendReply(reply, req, keepAlive)) return false;
    return keepAlive;
  }

  static std::string requestLine(const Request& req) {
    return "while handling " + req.method + " " + req.target;
  }

  // Reads the request body into req.body. A body over `limit` is answered
  // 413 without reading it whole; a broken body marks req.bodyFailed.
  void readBody(Parser& parser, Request& req, std::uint64_t limit, Reply& reply, bool& ok) {
    auto length = parser.content_length();
    if (length && *length > limit) {
      reply = writeJSON(413, errorValue("body too large"));
      reply.close = true;
      ok = false;
      return;
    }
    parser.body_limit(limit);
    if (auto expect = req.headers.get("Expect"); expect && equalsIgnoreCase(*expect, "100-continue") &&
                                                  req.version == 11) {
      if (!writeAll("HTTP/1.1 100 Continue\r\n\r\n")) {
        req.bodyFailed = true;
        return;
      }
    }
    error_code ec = await([&](auto h) { http::async_read(stream_, buffer_, parser, h); });
    if (ec == http::error::body_limit) {
      reply = writeJSON(413, errorValue("body too large"));
      reply.close = true;
      ok = false;
      return;
    }
    if (ec) {
      req.bodyFailed = true;
      return;
    }
    req.body = std::move(parser.get().body());
  }

  std::shared_ptr<asio::io_context> ctx_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::shared_ptr<const Dispatch> dispatch_;
  ServerOptions options_;
  std::string peer_;
};

}  // namespace

void startSession(std::shared_ptr<asio::io_context> ctx, tcp::socket socket, std::shared_ptr<const Dispatch> dispatch,
                  ServerOptions options) {
  std::thread([ctx = std::move(ctx), socket = std::move(socket), dispatch = std::move(dispatch), options]() mutable {
    // Whatever escapes the per-request guard (a failure while reading or
    // writing) ends this connection alone, never the process.
    std::string peer;
    try {
      Session s(std::move(ctx), std::move(socket), std::move(dispatch), options);
      peer = s.peer();
      s.run();
    } catch (const std::exception& e) {
      log::line("http: panic serving %v: %v\n%s", peer, e.what(), "while reading or writing the connection");
    } catch (...) {
      log::line("http: panic serving %v: %v\n%s", peer, "unknown exception", "while reading or writing the connection");
    }
  }).detach();
}

}  // namespace brixom::web
