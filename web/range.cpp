/*
 * Parses a Range header, for a representation of known size, into byte ranges clipped to that
 * size. A malformed header and a header whose ranges all lie outside are reported as different
 * errors. rangeErrorText gives the reply text for each error, and contentRange formats one range
 * for the Content-Range header.
 */
#include "web/range.hpp"

#include <charconv>

#include "web/http.hpp"

namespace brixom::web {

namespace {

// Digits only: no sign, no space, no overflow.
bool parseCount(std::string_view s, std::uint64_t& out) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  // from_chars reports a value beyond the uint64 range through ec, so an overflowing digit string
  // is refused.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

bool unitIsBytes(std::string_view unit) {
  static constexpr std::string_view bytes = "bytes";
  if (unit.size() != bytes.size()) return false;
  for (std::size_t i = 0; i < unit.size(); ++i) {
    char c = unit[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    if (c != bytes[i]) return false;
  }
  return true;
}

}  // namespace

std::string ByteRange::contentRange(std::uint64_t size) const {
  // The end is inclusive: start 0, length 100 and size 1234 give "bytes 0-99/1234". Expects a
  // nonzero length; parseRange keeps only such ranges.
  return "bytes " + std::to_string(start) + "-" + std::to_string(start + length - 1) + "/" + std::to_string(size);
}

std::string_view rangeErrorText(RangeError e) {
  return e == RangeError::noOverlap ? "invalid range: failed to overlap" : "invalid range";
}

std::expected<std::vector<ByteRange>, RangeError> parseRange(std::string_view header, std::uint64_t size) {
  std::vector<ByteRange> ranges;
  header = trimOWS(header);
  if (header.empty()) return ranges;
  auto eq = header.find('=');
  if (eq == std::string_view::npos) return std::unexpected(RangeError::invalid);
  // A unit other than bytes is not understood, so the header is ignored.
  std::string_view unit = header.substr(0, eq);
  if (!unitIsBytes(unit)) {
    // A unit that is empty or holds a space, tab or comma makes the header malformed. Any other
    // unknown unit gives an empty list, meaning the whole representation.
    if (unit.empty() || unit.find_first_of(" \t,") != std::string_view::npos)
      return std::unexpected(RangeError::invalid);
    return ranges;
  }
  bool outside = false;
  std::string_view rest = header.substr(eq + 1);
  while (true) {
    auto comma = rest.find(',');
    std::string_view spec = trimOWS(rest.substr(0, comma));
    if (!spec.empty()) {
      auto dash = spec.find('-');
      if (dash == std::string_view::npos) return std::unexpected(RangeError::invalid);
      std::string_view first = trimOWS(spec.substr(0, dash));
      std::string_view last = trimOWS(spec.substr(dash + 1));
      ByteRange r;
      if (first.empty()) {
        // "-N": the last N bytes.
        std::uint64_t n;
        if (!parseCount(last, n)) return std::unexpected(RangeError::invalid);
        // A suffix longer than the representation takes all of it: "-500" on 100 bytes gives start
        // 0, length 100. "-0" gives length 0 and counts as outside.
        if (n > size) n = size;
        r.start = size - n;
        r.length = n;
      } else {
        std::uint64_t from;
        if (!parseCount(first, from)) return std::unexpected(RangeError::invalid);
        std::uint64_t to = size == 0 ? 0 : size - 1;
        if (!last.empty()) {
          if (!parseCount(last, to) || to < from) return std::unexpected(RangeError::invalid);
          // An end past the size is clipped: "bytes=90-200" on 100 bytes gives start 90, length
          // 10.
          if (to >= size) to = size - 1;
        }
        // A start at or past the size lies wholly outside. That range is dropped, but it is
        // remembered so that a header with no other range gives noOverlap rather than invalid.
        if (from >= size) {
          outside = true;
          r.length = 0;
        } else {
          r.start = from;
          r.length = to - from + 1;
        }
      }
      if (r.length == 0)
        outside = true;
      else
        ranges.push_back(r);
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (ranges.empty()) {
    // "bytes=" and "bytes= , " name no range at all.
    if (!outside) return std::unexpected(RangeError::invalid);
    return std::unexpected(RangeError::noOverlap);
  }
  return ranges;
}

std::uint64_t totalLength(const std::vector<ByteRange>& ranges) {
  std::uint64_t n = 0;
  for (const ByteRange& r : ranges) n += r.length;
  return n;
}

}  // namespace brixom::web
