/*
 * Turns a library answer into an HTTP reply whose body is the answer's encoded JSON. When the
 * answer carries no encoded text, it sends a plain-text 500 instead. errorValue builds the
 * {"error": message} object.
 */
#include "web/json_reply.hpp"

namespace brixom::web {

Reply writeJSON(const library::Answer& answer) {
  if (!answer.json) {
    Reply r = textReply(500, "encode failed");
    r.headers.remove("Content-Length");
    return r;
  }
  Reply r;
  r.status = answer.status;
  r.headers.set("Content-Type", "application/json");
  r.headers.set("Cache-Control", "no-store");
  r.headers.set("Content-Length", std::to_string(answer.json->size()));
  r.setBody(*answer.json);
  return r;
}

Reply writeJSON(unsigned status, const json::Value& value) { return writeJSON(library::answer(status, value)); }

json::Value errorValue(std::string_view message) {
  json::Object o;
  o.set("error", json::Value(message));
  return json::Value(std::move(o));
}

}  // namespace brixom::web
