/*
 * Checks parseRange, which turns a Range header and a file size into a list of ByteRange values,
 * each a start and a length. On failure it returns a RangeError that tells a malformed header
 * apart from one that misses the file. Also checks the Content-Range text of a single range and
 * totalLength over a list.
 */
#include "web/range.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brixom::web {
namespace {

using Ranges = std::vector<ByteRange>;

// Each element becomes a start and a length: bytes=0-99 of 1000 gives {0, 100}, and bytes=-100
// gives the last 100 bytes, {900, 100}. Ranges keep the order asked and are neither merged nor
// sorted. An empty header, or another unit, gives an empty list rather than an error.
TEST(RangeTest, ParsesClipsAndDropsRanges) {
  struct Case {
    std::string header;
    std::uint64_t size;
    Ranges want;
  };
  const Case cases[] = {
      {"", 1000, {}},
      {"bytes=0-99", 1000, {{0, 100}}},
      {"bytes=0-", 1000, {{0, 1000}}},
      {"bytes=999-999", 1000, {{999, 1}}},
      {"bytes=-100", 1000, {{900, 100}}},
      {"bytes=-2000", 1000, {{0, 1000}}},       // suffix longer than the file
      {"bytes=900-2000", 1000, {{900, 100}}},   // last byte clipped
      {"bytes=0-0,-1", 1000, {{0, 1}, {999, 1}}},
      {"bytes= 0-1 , 5 - 6 ,,", 1000, {{0, 2}, {5, 2}}},  // spaces and empty elements
      {"Bytes=0-1", 1000, {{0, 2}}},
      {"bytes=5000-,0-1", 1000, {{0, 2}}},      // one range outside is dropped
      {"bytes=10-19,0-99", 1000, {{10, 10}, {0, 100}}},  // the order asked
      {"items=0-1", 1000, {}},                  // unknown unit: no range
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    auto got = parseRange(c.header, c.size);
    // ASSERT stops the case on an error before *got is read.
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.want);
  }
}

// One malformed element, a number too large for 64 bits, or an end below its start makes the whole
// header invalid. noOverlap comes only when no range touches the file: a start at the size, a
// zero-length suffix, or an empty file.
TEST(RangeTest, MalformedAndNonOverlappingHeaders) {
  struct Case {
    std::string header;
    std::uint64_t size;
    RangeError want;
  };
  const Case cases[] = {
      {"bytes", 1000, RangeError::invalid},
      {"bytes=", 1000, RangeError::invalid},
      {"bytes=,", 1000, RangeError::invalid},
      {"=0-1", 1000, RangeError::invalid},
      {"bytes=abc", 1000, RangeError::invalid},
      {"bytes=5", 1000, RangeError::invalid},
      {"bytes=5-4", 1000, RangeError::invalid},
      {"bytes=-", 1000, RangeError::invalid},
      {"bytes=--5", 1000, RangeError::invalid},
      {"bytes=+1-2", 1000, RangeError::invalid},
      {"bytes=1-2-3", 1000, RangeError::invalid},
      {"bytes=0-1,x", 1000, RangeError::invalid},  // one bad range spoils the header
      {"bytes=99999999999999999999-", 1000, RangeError::invalid},
      {"bytes=1000-", 1000, RangeError::noOverlap},
      {"bytes=1000-1001,2000-", 1000, RangeError::noOverlap},
      {"bytes=-0", 1000, RangeError::noOverlap},
      {"bytes=0-", 0, RangeError::noOverlap},
      {"bytes=-5", 0, RangeError::noOverlap},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    auto got = parseRange(c.header, c.size);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), c.want);
  }
  // The noOverlap text begins with the invalid text and adds the reason.
  EXPECT_EQ(rangeErrorText(RangeError::invalid), "invalid range");
  EXPECT_EQ(rangeErrorText(RangeError::noOverlap), "invalid range: failed to overlap");
}

TEST(RangeTest, ContentRangeAndTotal) {
  // The end shown is inclusive: start 1233 with length 1 prints 1233-1233.
  EXPECT_EQ((ByteRange{0, 100}).contentRange(1234), "bytes 0-99/1234");
  EXPECT_EQ((ByteRange{1233, 1}).contentRange(1234), "bytes 1233-1233/1234");
  // Lengths are summed without merging overlaps: 600 + 600 = 1200.
  EXPECT_EQ(totalLength({{0, 600}, {500, 600}}), 1200u);
}

}  // namespace
}  // namespace brixom::web
