/*
 * Builds each Answer by encoding its JSON value once; okAnswer uses a fixed body with no encoding.
 */
#include "library/answer.hpp"

namespace brixom::library {

Answer answer(unsigned status, const json::Value& value) {
  Answer a;
  a.status = status;
  // When encoding fails, json stays nullopt and the status is kept.
  if (auto text = json::write(value)) a.json = std::move(*text);
  return a;
}

Answer errorAnswer(unsigned status, std::string_view message) {
  json::Object o;
  o.set("error", json::Value(message));
  return answer(status, json::Value(std::move(o)));
}

Answer okAnswer() { return Answer{200, std::string(R"({"ok":true})")}; }

}  // namespace brixom::library
