#pragma once
// The whole route table of a temporary program folder, served in-process on
// an ephemeral port, with helpers to send requests to it.
#include <mutex>
#include <optional>
#include <string>

#include "library/paths.hpp"
#include "support/program_dir.hpp"
#include "support/raw_http.hpp"
#include "support/test_server.hpp"
#include "web/routes.hpp"

namespace brixom::test {

class ProgramServer {
 public:
  ProgramServer()
      : server_([this](const web::Request& req) {
          // The guards must accept the port this server gets, so the table
          // is built once the port is known.
          std::call_once(once_, [this] {
            routes_ = web::makeRoutes(library::Paths::under(dir_.path()), server_.site());
          });
          return routes_(req);
        }) {}

  const ProgramDir& dir() const { return dir_; }
  std::uint16_t port() const { return server_.port(); }

  std::optional<RawResponse> send(const std::string& method, const std::string& target,
                                  const std::string& headers = "", const std::string& body = "") {
    return exchange(port(), requestText(method, target, port(), headers, body), method == "HEAD");
  }
  std::optional<RawResponse> post(const std::string& target, const std::string& body) {
    return send("POST", target, "", body);
  }

 private:
  ProgramDir dir_;
  std::once_flag once_;
  web::Dispatch routes_;
  TestServer server_;
};

}  // namespace brixom::test
