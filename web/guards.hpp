#pragma once
// Checks made on a request's header before any route runs. Each gives the
// refusal to send, or nothing when the request may go on.
#include <optional>

#include "web/http.hpp"
#include "web/routes.hpp"

namespace brixom::web {

// Against DNS rebinding: the Host must name this server ("127.0.0.1:3899" or
// "localhost:3899", letter case ignored). HTTP/1.1 requires a Host; HTTP/1.0
// may go without. `api` picks the JSON form of the refusal.
std::optional<Reply> checkHost(const Request& req, const Site& site, bool api);

// Against requests from other web pages: an API request that names an Origin
// must name this server's own ("http://127.0.0.1:3899" or
// "http://localhost:3899").
std::optional<Reply> checkOrigin(const Request& req, const Site& site);

}  // namespace brixom::web
