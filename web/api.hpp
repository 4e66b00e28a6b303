#pragma once
#include "library/paths.hpp"
#include "web/http.hpp"

namespace brixom::web {

// The dispatcher of the API's write operations: POST only, the body decoded
// as a JSON object (or null), the operation picked by the decoded path.
// The session has read the body for POST requests before this runs.
Reply handleAPI(const library::Paths& paths, const Request& req);

}  // namespace brixom::web
