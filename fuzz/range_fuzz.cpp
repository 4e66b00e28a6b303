// The Range header.
//
// The first byte picks the mode; then comes the size of the file:
//   even  the rest is a raw header: whatever parses lies inside the file;
//   odd   the rest describes ranges ("a-b", "a-", "-n", with spaces around
//         the parts), a header is written from them and the parse must be
//         exactly what the rules of RFC 9110 give for them.
// In both, every range is non-empty and inside the file, and its
// Content-Range reads back as the same bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "check.hpp"
#include "web/range.hpp"

using brixom::fuzz::printable;
using brixom::web::ByteRange;
using brixom::web::parseRange;
using brixom::web::RangeError;

namespace {

// Sizes small enough for ranges to meet them, and a few very large ones.
std::uint64_t sizeFrom(FuzzedDataProvider& in) {
  static constexpr std::array<std::uint64_t, 6> large{1ull << 32, (1ull << 53) + 1, (1ull << 63) - 1, 1ull << 63,
                                                      ~0ull - 1, ~0ull};
  const auto pick = in.ConsumeIntegral<std::uint8_t>();
  if (pick < 250) return pick % 40;
  return large[pick - 250];
}

void checkInside(const std::vector<ByteRange>& ranges, std::uint64_t size, const std::string& header) {
  for (const ByteRange& r : ranges) {
    CHECK(r.length > 0 && r.start < size && r.length <= size - r.start,
          "range " + std::to_string(r.start) + "+" + std::to_string(r.length) + " outside " + std::to_string(size) +
              " bytes for " + printable(header));
    const std::string cr = r.contentRange(size);
    CHECK(cr == "bytes " + std::to_string(r.start) + "-" + std::to_string(r.start + r.length - 1) + "/" +
                    std::to_string(size),
          "Content-Range " + cr);
  }
}

// One range as asked: "a-b", "a-" or "-n".
struct Asked {
  enum Kind { closed, open, suffix } kind;
  std::uint64_t a, b;
};

std::string spaces(FuzzedDataProvider& in) {
  static constexpr std::array<const char*, 4> s{"", " ", "\t", " \t "};
  return s[in.ConsumeIntegralInRange<std::size_t>(0, 3)];
}

std::uint64_t boundFrom(FuzzedDataProvider& in, std::uint64_t size) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: return in.ConsumeIntegralInRange<std::uint64_t>(0, 45);
    case 1: return size + in.ConsumeIntegralInRange<std::uint64_t>(0, 2) - 1;  // around the end
    case 2: return ~0ull - in.ConsumeIntegralInRange<std::uint64_t>(0, 1);
    default: return in.ConsumeIntegral<std::uint64_t>();
  }
}

void checkModel(FuzzedDataProvider& in, std::uint64_t size) {
  std::vector<Asked> asked;
  const auto count = in.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < count; ++i) {
    const auto kind = static_cast<Asked::Kind>(in.ConsumeIntegralInRange(0, 2));
    std::uint64_t a = boundFrom(in, size), b = boundFrom(in, size);
    if (kind == Asked::closed && a > b) std::swap(a, b);
    asked.push_back({kind, a, b});
  }

  std::string header = spaces(in) + (in.ConsumeBool() ? "bytes" : "BYTES") + "=";
  for (std::size_t i = 0; i < asked.size(); ++i) {
    if (i) header += spaces(in) + "," + spaces(in);
    const Asked& s = asked[i];
    if (s.kind == Asked::suffix) {
      header += "-" + spaces(in) + std::to_string(s.b);
    } else {
      header += std::to_string(s.a) + spaces(in) + "-" + spaces(in);
      if (s.kind == Asked::closed) header += std::to_string(s.b);
    }
  }
  header += spaces(in);

  // What the rules give: each range clipped to the file, the ones outside
  // it dropped; none left is an error.
  std::vector<ByteRange> expected;
  for (const Asked& s : asked) {
    ByteRange r;
    if (s.kind == Asked::suffix) {
      const std::uint64_t last = std::min(s.b, size);
      r = {size - last, last};
    } else if (s.a < size) {
      const std::uint64_t last = s.kind == Asked::closed ? std::min(s.b, size - 1) : size - 1;
      r = {s.a, last - s.a + 1};
    }
    if (r.length > 0) expected.push_back(r);
  }

  auto got = parseRange(header, size);
  if (asked.empty()) {
    CHECK(!got && got.error() == RangeError::invalid, "no range at all must be invalid: " + printable(header));
  } else if (expected.empty()) {
    CHECK(!got && got.error() == RangeError::noOverlap, "ranges outside must fail to overlap: " + printable(header));
  } else {
    CHECK(got.has_value() && *got == expected, "parsed otherwise than the rules give: " + printable(header) +
                                                   " for " + std::to_string(size) + " bytes");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool model = in.ConsumeIntegral<std::uint8_t>() & 1;
  const std::uint64_t fileSize = sizeFrom(in);
  if (model) {
    checkModel(in, fileSize);
    return 0;
  }
  const std::string header = in.ConsumeRemainingBytesAsString();
  auto got = parseRange(header, fileSize);
  if (got) checkInside(*got, fileSize, header);
  return 0;
}
