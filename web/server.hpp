#pragma once
// The HTTP server core: one listening socket on an IPv4 address, one thread
// per accepted connection, that connection's requests one after another.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "core/failure.hpp"
#include "web/routes.hpp"

namespace brixom::web {

struct ServerOptions {
  // Time allowed to receive a request's header, from when reading it began.
  std::chrono::milliseconds headerTimeout{10'000};
  std::size_t maxHeaderBytes = 1 << 20;
};

class Server {
 public:
  // Opens an exclusive listening socket on host:port (port 0: any free port).
  static std::expected<std::unique_ptr<Server>, Failure> listen(const std::string& host, std::uint16_t port);
  ~Server();

  std::uint16_t port() const;

  // Serves until accepting fails for good (or stop() is called); returns the
  // failure.
  Failure serve(Dispatch dispatch, ServerOptions options = {});

  // Ends serve() from another thread. Connections already accepted go on.
  void stop();

 struct Impl;

 private:
  explicit Server(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace brixom::web
