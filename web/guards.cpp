/*
 * Implements the Host and Origin checks. Both compare the header value, ignoring ASCII letter
 * case, with the site's address and with "localhost", each followed by ":" and the port.
 */
#include "web/guards.hpp"

#include <string>

#include "web/json_reply.hpp"

namespace brixom::web {

namespace {
bool namesSite(std::string_view value, const Site& site, std::string_view prefix) {
  std::string port = ":" + std::to_string(site.port);
  for (std::string_view name : {std::string_view(site.address), std::string_view("localhost")}) {
    std::string allowed = std::string(prefix) + std::string(name) + port;
    if (equalsIgnoreCase(value, allowed)) return true;
  }
  return false;
}
}  // namespace

std::optional<Reply> checkHost(const Request& req, const Site& site, bool api) {
  auto host = req.headers.get("Host");
  if (!host) {
    // An HTTP/1.0 request without Host passes. An HTTP/1.1 request without it gets a 400, and the
    // connection is closed after the reply.
    if (req.version == 10) return std::nullopt;
    Reply r = textReply(400, "400 Bad Request: missing required Host header");
    r.close = true;
    return r;
  }
  if (namesSite(*host, site, "")) return std::nullopt;
  if (api) return writeJSON(403, errorValue("forbidden host"));
  return textReply(403, "403 Forbidden");
}

std::optional<Reply> checkOrigin(const Request& req, const Site& site) {
  auto origin = req.headers.get("Origin");
  if (!origin || namesSite(*origin, site, "http://")) return std::nullopt;
  return writeJSON(403, errorValue("forbidden origin"));
}

}  // namespace brixom::web
