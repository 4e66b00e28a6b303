#pragma once
// writeJSON: the one way every API reply is made.
#include <string_view>

#include "core/json.hpp"
#include "library/answer.hpp"
#include "web/http.hpp"

namespace brixom::web {

// A reply carrying the encoded answer with Content-Type "application/json",
// Cache-Control "no-store" and Content-Length; when the value could not be
// encoded, the plain-text 500 "encode failed".
Reply writeJSON(const library::Answer& answer);
Reply writeJSON(unsigned status, const json::Value& value);

// {"error": message}
json::Value errorValue(std::string_view message);

}  // namespace brixom::web
