#pragma once
// The library's operations, each a function from its input to an Answer.
// Each takes the library lock itself and releases it before returning, with
// the reply body already encoded.
#include "core/json.hpp"
#include "library/answer.hpp"
#include "library/paths.hpp"

namespace brixom::library {

// GET /api/library: shipped records less the hidden ones, then the user's.
Answer handleLibrary(const Paths& paths);
// POST /api/add with the decoded request object (an object or null).
Answer handleAdd(const Paths& paths, const json::Value& request);
// POST /api/remove: remove a user icon or hide a shipped one.
Answer handleRemove(const Paths& paths, const json::Value& request);
// POST /api/restore: empty the hidden list.
Answer restore(const Paths& paths);

}  // namespace brixom::library
