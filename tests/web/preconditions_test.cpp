/*
 * Checks the conditional-request logic. evaluatePreconditions reads the If-* headers of a request
 * against the resource's modification time. It returns a status (0 to serve normally, 304 or 412)
 * and whether a Range header must be ignored. The single checks it is built from return none when
 * their header is absent, and otherwise holds or fails.
 */
#include "web/preconditions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace brixom::web {
namespace {

constexpr std::int64_t mtime = 1'700'000'000;  // Tue, 14 Nov 2023 22:13:20 GMT

// The cases fix the order: If-Match decides before If-Unmodified-Since, and If-Unmodified-Since
// before If-None-Match. An If-None-Match that is present keeps If-Modified-Since from being
// consulted. Entity tags other than * never match. A modification time of 0 counts as unknown, so
// date conditions are skipped and If-Range cannot hold.
TEST(PreconditionsTest, EvaluatesInTheOrderOfRFC9110) {
  const std::string same = httpDate(mtime);
  const std::string before = httpDate(mtime - 1);
  const std::string after = httpDate(mtime + 1);
  struct Case {
    std::string what;
    std::string method;
    std::vector<std::pair<std::string, std::string>> headers;
    std::int64_t mtime;
    unsigned status;
    bool ignoreRange;
  };
  // If-Modified-Since applies to GET and HEAD only, and gives 304 when its date is at or after
  // mtime. If-None-Match * gives 304 on GET but 412 on PUT. If-Range counts only alongside a Range
  // header, and an older date or any tag there makes the range ignored.
  const Case cases[] = {
      {"no condition", "GET", {}, mtime, 0, false},
      {"IMS equal", "GET", {{"If-Modified-Since", same}}, mtime, 304, false},
      {"IMS later", "HEAD", {{"If-Modified-Since", after}}, mtime, 304, false},
      {"IMS earlier", "GET", {{"If-Modified-Since", before}}, mtime, 0, false},
      {"IMS RFC 850 form", "GET", {{"If-Modified-Since", "Tuesday, 14-Nov-23 22:13:20 GMT"}}, mtime, 304, false},
      {"IMS not a date", "GET", {{"If-Modified-Since", "yesterday"}}, mtime, 0, false},
      {"IMS on POST", "POST", {{"If-Modified-Since", same}}, mtime, 0, false},
      {"IMS, no mtime", "GET", {{"If-Modified-Since", same}}, 0, 0, false},
      {"INM star", "GET", {{"If-None-Match", "*"}}, mtime, 304, false},
      {"INM star on PUT", "PUT", {{"If-None-Match", "*"}}, mtime, 412, false},
      {"INM tag outweighs IMS", "GET", {{"If-None-Match", "\"v1\""}, {"If-Modified-Since", same}}, mtime, 0, false},
      {"IM star", "GET", {{"If-Match", "*"}}, mtime, 0, false},
      {"IM tag", "GET", {{"If-Match", "\"v1\", W/\"v2\""}}, mtime, 412, false},
      {"IM outweighs IUS", "GET", {{"If-Match", "\"v1\""}, {"If-Unmodified-Since", after}}, mtime, 412, false},
      {"IUS earlier", "GET", {{"If-Unmodified-Since", before}}, mtime, 412, false},
      {"IUS equal", "GET", {{"If-Unmodified-Since", same}}, mtime, 0, false},
      {"IUS not a date", "GET", {{"If-Unmodified-Since", "soon"}}, mtime, 0, false},
      {"IUS before INM", "GET", {{"If-Unmodified-Since", before}, {"If-None-Match", "*"}}, mtime, 412, false},
      {"If-Range date equal", "GET", {{"Range", "bytes=0-1"}, {"If-Range", same}}, mtime, 0, false},
      {"If-Range date older", "GET", {{"Range", "bytes=0-1"}, {"If-Range", before}}, mtime, 0, true},
      {"If-Range tag", "GET", {{"Range", "bytes=0-1"}, {"If-Range", "\"v1\""}}, mtime, 0, true},
      {"If-Range, no mtime", "GET", {{"Range", "bytes=0-1"}, {"If-Range", same}}, 0, 0, true},
      {"If-Range without Range", "GET", {{"If-Range", before}}, mtime, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Request req;
    req.method = c.method;
    for (const auto& [k, v] : c.headers) req.headers.add(k, v);
    PreconditionResult got = evaluatePreconditions(req, c.mtime);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.ignoreRange, c.ignoreRange);
  }
}

// checkIfModifiedSince fails when the resource is not newer than the date, as at mtime itself, and
// holds one second later.
TEST(PreconditionsTest, SingleConditionsAreThreeState) {
  Headers none;
  Headers ims;
  ims.set("If-Modified-Since", httpDate(mtime));
  Request get;
  get.method = "GET";
  // The header is not set yet at this point, so the answer is none.
  EXPECT_EQ(checkIfModifiedSince(get, mtime), Condition::none);
  get.headers = ims;
  EXPECT_EQ(checkIfModifiedSince(get, mtime), Condition::fails);
  EXPECT_EQ(checkIfModifiedSince(get, mtime + 1), Condition::holds);
  EXPECT_EQ(checkIfMatch(none), Condition::none);
  EXPECT_EQ(checkIfNoneMatch(none), Condition::none);
  EXPECT_EQ(checkIfUnmodifiedSince(none, mtime), Condition::none);
  EXPECT_EQ(checkIfRange(none, mtime), Condition::none);
}

}  // namespace
}  // namespace brixom::web
