#pragma once
// The static route as the server mounts it: every reply must be revalidated
// by the browser before each use.
#include <string>

#include "web/http.hpp"

namespace brixom::web {

// Sets "Cache-Control: no-cache, must-revalidate" and hands the request to
// serveStatic, whose error replies drop the header again.
Reply noCache(const std::string& baseDir, const Request& req);

}  // namespace brixom::web
