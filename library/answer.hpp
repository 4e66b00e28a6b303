#pragma once
// What a library operation answers: a status and its JSON body, encoded
// whole while the operation still holds the library lock. The web layer
// turns it into a reply (writeJSON).
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace brixom::library {

struct Answer {
  unsigned status = 200;
  std::optional<std::string> json;  // nullopt: the value could not be encoded
};

Answer answer(unsigned status, const json::Value& value);
// {"error":"..."}
Answer errorAnswer(unsigned status, std::string_view message);
// {"ok":true}, status 200
Answer okAnswer();

}  // namespace brixom::library
