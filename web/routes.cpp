/*
 * Builds the dispatcher that decides each request. It runs the host guard for every path and the
 * origin guard for API paths, then redirects "/api" and any path that cleaning changed. It then
 * picks a handler: the library listing, the API, or the static folder. The lambda owns paths and
 * site by value, and each handler captures paths by reference into it, so a handler must not
 * outlive the dispatcher.
 */
#include "web/routes.hpp"

#include "library/operations.hpp"
#include "web/api.hpp"
#include "web/guards.hpp"
#include "web/json_reply.hpp"
#include "web/no_cache.hpp"
#include "web/url.hpp"

namespace brixom::web {

namespace {

constexpr std::string_view apiRoot = "/api/";
constexpr std::string_view libraryPath = "/api/library";

bool underAPI(std::string_view path) { return path.starts_with(apiRoot) || path == "/api"; }

Reply redirect(const Request& req, std::string location) {
  if (req.hasQuery) {
    location += '?';
    location += req.query;
  }
  Reply r;
  r.status = 307;
  r.headers.set("Location", location);
  // Only GET and HEAD get a content type, and only GET gets a body, since a reply to HEAD carries
  // none.
  if (req.method == "GET" || req.method == "HEAD")
    r.headers.set("Content-Type", "text/html; charset=utf-8");
  if (req.method == "GET")
    r.setBody("<a href=\"" + escapeHTML(location) + "\">Temporary Redirect</a>.\n\n");
  return r;
}

}  // namespace

Dispatch makeRoutes(library::Paths paths, Site site) {
  return [paths = std::move(paths), site = std::move(site)](const Request& req) -> Decision {
    std::string clean = cleanURLPath(req.path);

    // Guards stand in front of every route.
    if (auto refusal = checkHost(req, site, underAPI(clean))) return {.reply = std::move(refusal)};
    if (underAPI(clean)) {
      if (auto refusal = checkOrigin(req, site)) return {.reply = std::move(refusal)};
    }

    // /api names the subtree /api/.
    if (clean == "/api") return {.reply = redirect(req, "/api/")};
    if (clean != req.path) return {.reply = redirect(req, clean)};

    // A request to the library path with any method other than GET falls through to the API
    // handler below.
    if (clean == libraryPath) {
      if (req.method == "GET") {
        return {.handler = [&paths](const Request&) { return writeJSON(library::handleLibrary(paths)); }};
      }
    }
    if (underAPI(clean)) {
      return {.handler = [&paths](const Request& r) { return handleAPI(paths, r); },
              .readBody = req.method == "POST",
              .bodyLimit = maxAPIBody};
    }
    return {.handler = [&paths](const Request& r) { return noCache(paths.baseDir, r); }};
  };
}

}  // namespace brixom::web
