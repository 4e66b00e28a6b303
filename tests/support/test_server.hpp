#pragma once
// The real server core on an ephemeral loopback port, serving on a thread of
// its own for the life of the object.
#include <cstdint>
#include <memory>
#include <thread>

#include "web/routes.hpp"
#include "web/server.hpp"

namespace brixom::test {

class TestServer {
 public:
  explicit TestServer(web::Dispatch dispatch, web::ServerOptions options = {});
  ~TestServer();
  std::uint16_t port() const { return port_; }
  web::Site site() const { return web::Site{"127.0.0.1", port_}; }

 private:
  std::unique_ptr<web::Server> server_;
  std::thread thread_;
  std::uint16_t port_ = 0;
};

// A dispatch that sends every request to one handler, reading POST bodies.
web::Dispatch handlerOnly(web::Handler h);

}  // namespace brixom::test
