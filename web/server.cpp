/*
 * Listens on an IPv4 address and accepts connections on a single-threaded io_context. listen
 * opens, binds and listens, reporting the first step that fails. serve runs the Acceptor, which
 * gives each connection its own io_context, hands it to startSession, asks for the next one, and
 * backs off on passing errors. serve returns when the context runs out of work, with the failure
 * that ended accepting; stop posts a close of the acceptor onto that context.
 */
#include "web/server.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "core/log.hpp"
#include "web/session.hpp"

namespace brixom::web {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

struct Server::Impl {
  asio::io_context ioc{1};
  tcp::acceptor acceptor{ioc};
  std::uint16_t port = 0;
};

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Server::~Server() = default;

std::uint16_t Server::port() const { return impl_->port; }

std::expected<std::unique_ptr<Server>, Failure> Server::listen(const std::string& host, std::uint16_t port) {
  auto impl = std::make_unique<Impl>();
  std::string address = host + ":" + std::to_string(port);
  boost::system::error_code ec;
  // Only IPv4 literals are accepted; a host name or an IPv6 address fails here as "listen tcp".
  auto ip = asio::ip::make_address_v4(host, ec);
  if (ec) return std::unexpected(Failure{"listen tcp", address, ec});
  tcp::endpoint ep(ip, port);
  auto fail = [&](const char* op) {
    return std::unexpected(Failure{op, address, std::error_code(ec.value(), std::system_category())});
  };
  impl->acceptor.open(ep.protocol(), ec);
  if (ec) return fail("listen tcp");
#ifdef _WIN32
  // Exclusive: no other socket may bind this address while we hold it.
  using exclusive = asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
  impl->acceptor.set_option(exclusive(true), ec);
#else
  // On POSIX systems this only allows rebinding over connections in
  // TIME_WAIT; a second listener on the address still fails.
  impl->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
#endif
  impl->acceptor.bind(ep, ec);
  if (ec) return fail("listen tcp");
  impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail("listen tcp");
  // Reading the port back gives the port the system chose when port 0 was asked for.
  impl->port = impl->acceptor.local_endpoint().port();
  return std::unique_ptr<Server>(new Server(std::move(impl)));
}

namespace {

// Accept failures that pass: the system is short of descriptors or memory,
// or a connection went away before we took it.
bool temporary(const boost::system::error_code& ec) {
  namespace e = asio::error;
  return ec == e::no_descriptors || ec == e::no_buffer_space || ec == e::no_memory ||
         ec == e::connection_aborted || ec == e::connection_reset || ec == e::try_again ||
         ec == e::would_block || ec == e::timed_out || ec == e::interrupted ||
         ec.value() == ENFILE;
}

struct Acceptor {
  Acceptor(Server::Impl& i, std::shared_ptr<const Dispatch> d, ServerOptions o)
      : impl(i), dispatch(std::move(d)), options(o) {}
  Server::Impl& impl;
  std::shared_ptr<const Dispatch> dispatch;
  ServerOptions options;
  asio::steady_timer retry{impl.ioc};
  std::chrono::milliseconds delay{0};
  Failure failure;

  void next() {
    auto ctx = std::make_shared<asio::io_context>(1);
    // The socket is created on ctx, and the lambda keeps ctx alive through its shared_ptr until
    // startSession takes it over.
    impl.acceptor.async_accept(*ctx, [this, ctx](const boost::system::error_code& ec, tcp::socket socket) {
      if (ec) {
        // Closing the acceptor, as stop does, ends the loop with an operation_canceled failure
        // instead of a retry.
        if (!impl.acceptor.is_open() || ec == asio::error::operation_aborted) {
          failure = Failure{"accept", "", std::make_error_code(std::errc::operation_canceled)};
          return;
        }
        if (temporary(ec)) {
          // The delay starts at 5 ms and doubles up to 1 s (5, 10, 20, ..., 640, 1000). It resets
          // to 0 after the next successful accept.
          delay = delay.count() == 0 ? std::chrono::milliseconds(5) : std::min(delay * 2, std::chrono::milliseconds(1000));
          Failure f{"accept tcp", "", std::error_code(ec.value(), std::system_category())};
          log::line("http: Accept error: %v; retrying in %v", f, delay);
          retry.expires_after(delay);
          // While the timer waits, no accept is pending, but the timer keeps the context busy so
          // run does not return.
          retry.async_wait([this](const boost::system::error_code&) { next(); });
          return;
        }
        failure = Failure{"accept tcp", "", std::error_code(ec.value(), std::system_category())};
        return;
      }
      delay = std::chrono::milliseconds(0);
      startSession(std::move(ctx), std::move(socket), dispatch, options);
      // The next accept is asked for only after the socket is handed on, so at most one accept is
      // outstanding.
      next();
    });
  }
};

}  // namespace

Failure Server::serve(Dispatch dispatch, ServerOptions options) {
  Acceptor acc{*impl_, std::make_shared<const Dispatch>(std::move(dispatch)), options};
  acc.next();
  impl_->ioc.run();
  // restart lets a later call to serve run the context again after run has returned.
  impl_->ioc.restart();
  return acc.failure;
}

void Server::stop() {
  asio::post(impl_->ioc, [this] {
    boost::system::error_code ec;
    impl_->acceptor.close(ec);
  });
}

}  // namespace brixom::web
