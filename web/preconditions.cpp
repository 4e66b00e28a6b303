/*
 * Evaluates conditional request headers against a modification time in whole seconds, for a
 * representation with no entity tag. Each check returns none when its header is absent, unparsable
 * or not applicable. evaluatePreconditions combines them in order: If-Match or else
 * If-Unmodified-Since, then If-None-Match or else If-Modified-Since, then If-Range.
 */
#include "web/preconditions.hpp"

#include <optional>
#include <string_view>

namespace brixom::web {

namespace {

bool isGetOrHead(const Request& req) { return req.method == "GET" || req.method == "HEAD"; }

// A date header's value, when it is one valid HTTP date.
std::optional<std::int64_t> dateHeader(const Headers& h, std::string_view name) {
  auto v = h.get(name);
  if (!v) return std::nullopt;
  // Surrounding whitespace is trimmed first. An unparsable date gives nullopt, which the callers
  // treat like an absent header.
  return parseHttpDate(trimOWS(*v));
}

}  // namespace

// With no entity tag of ours, only "*" (the representation exists) matches.
Condition checkIfMatch(const Headers& h) {
  auto v = h.get("If-Match");
  if (!v) return Condition::none;
  std::string_view rest = *v;
  while (!rest.empty()) {
    auto comma = rest.find(',');
    // Each comma-separated member is trimmed and compared with "*". A header that holds only
    // quoted tags runs out of members and fails.
    if (trimOWS(rest.substr(0, comma)) == "*") return Condition::holds;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return Condition::fails;
}

Condition checkIfUnmodifiedSince(const Headers& h, std::int64_t mtime) {
  if (mtime == 0) return Condition::none;
  auto date = dateHeader(h, "If-Unmodified-Since");
  if (!date) return Condition::none;
  return mtime <= *date ? Condition::holds : Condition::fails;
}

// "*" fails, as the representation exists; a list of tags holds, as none of
// them can be ours.
Condition checkIfNoneMatch(const Headers& h) {
  auto v = h.get("If-None-Match");
  if (!v) return Condition::none;
  std::string_view rest = *v;
  while (!rest.empty()) {
    auto comma = rest.find(',');
    if (trimOWS(rest.substr(0, comma)) == "*") return Condition::fails;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return Condition::holds;
}

Condition checkIfModifiedSince(const Request& req, std::int64_t mtime) {
  if (!isGetOrHead(req) || mtime == 0) return Condition::none;
  auto date = dateHeader(req.headers, "If-Modified-Since");
  if (!date) return Condition::none;
  // "Not modified since the date" is reported as fails, which callers answer with 304. For
  // example, mtime 100 with a date of 100 fails, while a date of 99 holds.
  return mtime <= *date ? Condition::fails : Condition::holds;
}

// An entity tag never matches; a date must equal the modification time.
Condition checkIfRange(const Headers& h, std::int64_t mtime) {
  auto v = h.get("If-Range");
  if (!v) return Condition::none;
  std::string_view value = trimOWS(*v);
  // Quoted tags and weak tags ("W/...") fail at once, because no tag of ours can match them.
  if (value.starts_with('"') || value.starts_with("W/")) return Condition::fails;
  auto date = parseHttpDate(value);
  if (!date || mtime == 0) return Condition::fails;
  return *date == mtime ? Condition::holds : Condition::fails;
}

PreconditionResult evaluatePreconditions(const Request& req, std::int64_t mtime) {
  const Headers& h = req.headers;
  Condition ifMatch = checkIfMatch(h);
  if (ifMatch == Condition::none) ifMatch = checkIfUnmodifiedSince(h, mtime);
  if (ifMatch == Condition::fails) return {412, false};

  switch (checkIfNoneMatch(h)) {
    case Condition::fails:
      // Only GET and HEAD are answered 304; any other method meeting "*" gets 412.
      return {isGetOrHead(req) ? 304u : 412u, false};
    case Condition::none:
      if (checkIfModifiedSince(req, mtime) == Condition::fails) return {304, false};
      break;
    case Condition::holds:
      break;
  }

  PreconditionResult result;
  // If-Range matters only when a Range header is present. Its failure keeps status 0 so the
  // request goes on, but the whole representation is sent.
  if (h.has("Range") && checkIfRange(h, mtime) == Condition::fails) result.ignoreRange = true;
  return result;
}

}  // namespace brixom::web
