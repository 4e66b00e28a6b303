/*
 * A loopback HTTP client for tests, built on Boost.Beast. Each RawClient connects once in its
 * constructor and writes raw bytes synchronously. Each read starts one asynchronous operation and
 * runs the client's private io_context until that operation finishes, with the stream's expiry as
 * the timeout. The flat buffer lives as long as the client, so bytes received past one response
 * stay for the next read or for readToClose. exchange wraps one connect, send and read.
 */
#include "support/raw_http.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace brixom::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

std::optional<std::string> RawResponse::header(const std::string& lowerName) const {
  // Names are lower case here because read lowers them; when a header repeats, multimap::find may
  // return any one of its values.
  auto it = headers.find(lowerName);
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

struct RawClient::Impl {
  asio::io_context ioc;
  beast::tcp_stream stream{ioc};
  beast::flat_buffer buffer;
  bool ok = false;
};

RawClient::RawClient(std::uint16_t port) : impl_(std::make_unique<Impl>()) {
  boost::system::error_code ec;
  // A failed connect is only recorded, and connected() reports it.
  impl_->stream.socket().connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port), ec);
  impl_->ok = !ec;
}

RawClient::~RawClient() {
  boost::system::error_code ec;
  impl_->stream.socket().close(ec);
}

bool RawClient::connected() const { return impl_->ok; }

void RawClient::send(const std::string& bytes) {
  boost::system::error_code ec;
  // Write errors are dropped and show up later as a failed read.
  asio::write(impl_->stream.socket(), asio::buffer(bytes), ec);
}

std::optional<RawResponse> RawClient::read(bool head) {
  http::response_parser<http::string_body> parser;
  // Lifts Beast's default limit on body size.
  parser.body_limit(boost::none);
  // With skip set, the parser expects no body even when Content-Length gives one, which is how a
  // HEAD reply is built.
  parser.skip(head);
  boost::system::error_code ec;
  // If no complete response arrives within 30 seconds, the read ends with a timeout error and
  // returns nullopt.
  impl_->stream.expires_after(std::chrono::seconds(30));
  bool done = false;
  http::async_read(impl_->stream, impl_->buffer, parser, [&](boost::system::error_code e, std::size_t) {
    ec = e;
    done = true;
  });
  // run() leaves the io_context stopped once it runs out of work, so it must be restarted before
  // each new operation.
  impl_->ioc.restart();
  impl_->ioc.run();
  if (!done || ec) return std::nullopt;
  auto& msg = parser.get();
  RawResponse r;
  r.status = msg.result_int();
  r.reason = std::string(msg.reason());
  for (const auto& f : msg) {
    std::string name(f.name_string());
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    r.headers.emplace(name, std::string(f.value()));
  }
  r.body = std::move(msg.body());
  r.keepAlive = msg.keep_alive();
  return r;
}

std::string RawClient::readToClose(std::chrono::milliseconds limit) {
  // Starts with the bytes a previous read left in the buffer, then empties the buffer.
  std::string out(static_cast<const char*>(impl_->buffer.data().data()), impl_->buffer.size());
  impl_->buffer.consume(impl_->buffer.size());
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) break;
    impl_->stream.expires_after(left);
    char buf[65536];
    boost::system::error_code ec;
    std::size_t n = 0;
    impl_->stream.async_read_some(asio::buffer(buf), [&](boost::system::error_code e, std::size_t k) {
      ec = e;
      n = k;
    });
    impl_->ioc.restart();
    impl_->ioc.run();
    // Bytes are kept even when the read also reports an error; end of stream, timeout or any other
    // error ends the loop.
    out.append(buf, n);
    if (ec) break;
  }
  return out;
}

bool RawClient::closedWithin(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return false;
    impl_->stream.expires_after(left);
    char buf[4096];
    boost::system::error_code ec;
    impl_->stream.async_read_some(asio::buffer(buf), [&](boost::system::error_code e, std::size_t) { ec = e; });
    impl_->ioc.restart();
    impl_->ioc.run();
    // A timeout means the connection is still open; end of stream or any other error counts as
    // closed, and any data that arrives is read and dropped.
    if (ec == beast::error::timeout) return false;
    if (ec) return true;
  }
}

std::optional<RawResponse> exchange(std::uint16_t port, const std::string& request, bool head) {
  RawClient c(port);
  if (!c.connected()) return std::nullopt;
  c.send(request);
  return c.read(head);
}

std::string requestText(const std::string& method, const std::string& target, std::uint16_t port,
                        const std::string& extraHeaders, const std::string& body) {
  std::string r = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
  r += extraHeaders;
  // Content-Length goes out with any body and with every POST, so an empty POST sends 0, while a
  // GET with no body sends none.
  if (!body.empty() || method == "POST") r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  r += "\r\n";
  r += body;
  return r;
}

}  // namespace brixom::test
