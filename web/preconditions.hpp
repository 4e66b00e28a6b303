#pragma once
// Conditional requests (RFC 9110, section 13) for a representation that has
// a modification time in whole seconds and no entity tag.
#include <cstdint>

#include "web/http.hpp"

namespace brixom::web {

// The outcome of one conditional header: absent (or to be ignored), or its
// condition holds or fails.
enum class Condition { none, holds, fails };

// `mtime` is in whole seconds since the Unix epoch; 0 means unknown.
Condition checkIfMatch(const Headers& h);
Condition checkIfUnmodifiedSince(const Headers& h, std::int64_t mtime);
Condition checkIfNoneMatch(const Headers& h);
// Only GET and HEAD requests carry this condition; others give none.
Condition checkIfModifiedSince(const Request& req, std::int64_t mtime);
// Whether a Range may be used: none without If-Range.
Condition checkIfRange(const Headers& h, std::int64_t mtime);

struct PreconditionResult {
  unsigned status = 0;       // 304 or 412 to answer now; 0 to go on
  bool ignoreRange = false;  // If-Range failed: send the whole representation
};

// The conditional headers of a request, evaluated in the order RFC 9110
// (section 13.2.2) gives.
PreconditionResult evaluatePreconditions(const Request& req, std::int64_t mtime);

}  // namespace brixom::web
