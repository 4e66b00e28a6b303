// The scan of user ids and the allocation of the next one.
//
// A user list is made from the input: absent records, records without an id
// or with one of another kind, and ids that are raw bytes or put together
// from the parts the scan reads (the "u", white space of every kind, a sign,
// digits, anything after them). userNumber and nextID must give what a plain
// model of the scan gives: "u", then any of the listed white-space
// characters (a line feed fails), an optional sign directly before at least
// one digit, the number within 64 bits; the next id is one above the largest
// number (at least -1), written "u%04lld", and none when no number is left.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "library/store.hpp"

using namespace brixom;
using fuzz::printable;

namespace {

// The white space the scan skips, as UTF-8: everything of Unicode's
// White_Space but the line feed.
constexpr std::array<std::string_view, 24> whiteSpace{
    " ",           "\t",          "\v",          "\f",          "\r",          "\xC2\x85",
    "\xC2\xA0",    "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
    "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
    "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

std::optional<std::int64_t> modelScan(std::string_view id) {
  if (!id.starts_with('u')) return std::nullopt;
  std::size_t i = 1;
  for (bool skipped = true; skipped;) {
    skipped = false;
    for (std::string_view ws : whiteSpace) {
      if (id.substr(i).starts_with(ws)) {
        i += ws.size();
        skipped = true;
        break;
      }
    }
  }
  bool negative = false;
  if (i < id.size() && (id[i] == '+' || id[i] == '-')) negative = id[i++] == '-';
  if (i >= id.size() || id[i] < '0' || id[i] > '9') return std::nullopt;
  __int128 value = 0;
  constexpr __int128 beyond = static_cast<__int128>(1) << 64;  // past every 64-bit number
  for (; i < id.size() && id[i] >= '0' && id[i] <= '9'; ++i) value = std::min(value * 10 + (id[i] - '0'), beyond);
  if (negative) value = -value;
  if (value < std::numeric_limits<std::int64_t>::min() || value > std::numeric_limits<std::int64_t>::max())
    return std::nullopt;
  return static_cast<std::int64_t>(value);
}

std::string makeID(FuzzedDataProvider& in) {
  if (in.ConsumeIntegralInRange(0, 3) == 0) return in.ConsumeRandomLengthString(24);
  static constexpr std::array<std::string_view, 12> digits{
      "0", "7", "0001", "9999", "10000", "9223372036854775806", "9223372036854775807", "9223372036854775808",
      "18446744073709551616", "00000000000000000000000000042", "", "x"};
  static constexpr std::array<std::string_view, 6> tails{"", "abc", ".png", " 12", "\n", "\xFF"};
  std::string id = in.ConsumeIntegralInRange(0, 7) == 0 ? "U" : "u";
  const auto spaces = in.ConsumeIntegralInRange(0, 3);
  for (int i = 0; i < spaces; ++i)
    id += in.ConsumeIntegralInRange(0, 9) == 0 ? std::string_view("\n")
                                              : whiteSpace[in.ConsumeIntegralInRange<std::size_t>(0, 23)];
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: id += '+'; break;
    case 1: id += '-'; break;
    default: break;
  }
  id += digits[in.ConsumeIntegralInRange<std::size_t>(0, digits.size() - 1)];
  id += tails[in.ConsumeIntegralInRange<std::size_t>(0, tails.size() - 1)];
  return id;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<library::entry> list;
  std::int64_t largest = -1;
  const auto n = in.ConsumeIntegralInRange(0, 12);
  for (int i = 0; i < n; ++i) {
    switch (in.ConsumeIntegralInRange(0, 7)) {
      case 0: list.emplace_back(std::nullopt); break;
      case 1: list.emplace_back(json::Object()); break;
      case 2: {
        json::Object o;
        o.set("id", json::Value(42));
        list.emplace_back(std::move(o));
        break;
      }
      default: {
        const std::string id = makeID(in);
        const auto model = modelScan(id);
        CHECK(library::userNumber(id) == model, "userNumber disagrees on " + printable(id));
        if (model && *model > largest) largest = *model;
        json::Object o;
        o.set("id", json::Value(id));
        list.emplace_back(std::move(o));
      }
    }
  }

  const auto next = library::nextID(list);
  if (largest == std::numeric_limits<std::int64_t>::max()) {
    CHECK(!next.has_value(), "an id after the largest number: " + next.value_or(""));
    return 0;
  }
  char expected[32];
  std::snprintf(expected, sizeof expected, "u%04" PRId64, largest + 1);
  CHECK(next == std::string(expected), "nextID gives " + printable(next.value_or("(none)")) + ", not " + expected);
  return 0;
}
