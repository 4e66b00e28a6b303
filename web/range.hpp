#pragma once
// The Range request header, in bytes.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace brixom::web {

struct ByteRange {
  std::uint64_t start = 0;
  std::uint64_t length = 0;

  // "bytes 0-99/1234"
  std::string contentRange(std::uint64_t size) const;
  bool operator==(const ByteRange&) const = default;
};

enum class RangeError {
  invalid,    // "invalid range": the header is malformed
  noOverlap,  // "invalid range: failed to overlap": no range lies inside
};

// The reply text of a range error.
std::string_view rangeErrorText(RangeError e);

// The ranges that a Range header asks of a representation of `size` bytes,
// clipped to it, in the order asked; ranges lying wholly outside are dropped.
// An empty header, or one in another unit than bytes, asks for no range.
std::expected<std::vector<ByteRange>, RangeError> parseRange(std::string_view header, std::uint64_t size);

// The bytes that the ranges ask for together (overlaps counted twice).
std::uint64_t totalLength(const std::vector<ByteRange>& ranges);

}  // namespace brixom::web
