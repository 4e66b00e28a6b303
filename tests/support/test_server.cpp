/*
 * Starts the real server on a loopback port that the system picks and runs its serve loop on its
 * own thread until destruction.
 */
#include "support/test_server.hpp"

#include <stdexcept>

namespace brixom::test {

TestServer::TestServer(web::Dispatch dispatch, web::ServerOptions options) {
  auto s = web::Server::listen("127.0.0.1", 0);
  if (!s) throw std::runtime_error("cannot listen: " + s.error().text());
  server_ = std::move(*s);
  port_ = server_->port();
  // port_ is set before the thread starts; the destructor's stop() lets serve return so that
  // join() ends.
  thread_ = std::thread([this, dispatch = std::move(dispatch), options]() mutable {
    server_->serve(std::move(dispatch), options);
  });
}

TestServer::~TestServer() {
  server_->stop();
  thread_.join();
}

web::Dispatch handlerOnly(web::Handler h) {
  return [h = std::move(h)](const web::Request& req) {
    // Bodies are read only for the exact method POST.
    return web::Decision{.handler = h, .readBody = req.method == "POST", .bodyLimit = web::maxAPIBody};
  };
}

}  // namespace brixom::test
