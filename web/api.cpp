/*
 * Dispatches the API's write routes. Methods other than POST get 405, and a failed body read gets
 * 400. The body must then decode as JSON whose top value is an object or null, or the reply is
 * 400. The library operation is picked by the decoded path, and any other path gets 404.
 */
#include "web/api.hpp"

#include "core/json.hpp"
#include "library/operations.hpp"
#include "web/json_reply.hpp"
#include "web/url.hpp"

namespace brixom::web {

Reply handleAPI(const library::Paths& paths, const Request& req) {
  if (req.method != "POST") return writeJSON(405, errorValue("post only"));
  if (req.bodyFailed) return writeJSON(400, errorValue("read failed"));

  auto body = json::read(req.body, {.top = json::bit(json::Kind::Object) | json::bit(json::Kind::Null)});
  if (!body) return writeJSON(400, errorValue("bad json"));

  // The decoded path, cut at its first "?" (one that was sent encoded).
  std::string path = percentDecode(req.path).value_or(req.path);
  if (auto q = path.find('?'); q != std::string::npos) path.resize(q);

  if (path == "/api/add") return writeJSON(library::handleAdd(paths, *body));
  if (path == "/api/remove") return writeJSON(library::handleRemove(paths, *body));
  if (path == "/api/restore") return writeJSON(library::restore(paths));
  return writeJSON(404, errorValue("unknown route"));
}

}  // namespace brixom::web
