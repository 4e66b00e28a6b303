/*
 * Serves the static folder with a preset Cache-Control header that makes the browser revalidate
 * every reply.
 */
#include "web/no_cache.hpp"

#include "web/static_files.hpp"

namespace brixom::web {

Reply noCache(const std::string& baseDir, const Request& req) {
  Headers preset;
  preset.set("Cache-Control", "no-cache, must-revalidate");
  return serveStatic(baseDir, req, std::move(preset));
}

}  // namespace brixom::web
