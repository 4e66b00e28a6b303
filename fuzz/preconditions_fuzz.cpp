// Conditional requests and the HTTP dates they carry.
//
// A request is made from the input: a method, a modification time (or none)
// and each of If-Match, If-None-Match, If-Modified-Since,
// If-Unmodified-Since, If-Range and Range absent, or holding a date near the
// modification time in one of the three HTTP date forms, or entity tags, or
// raw bytes. The outcome must be what RFC 9110 (section 13.2.2) gives for
// those values, worked out here from the values as they were made. Dates in
// each form read back as the second they were made from.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "check.hpp"
#include "web/http.hpp"
#include "web/preconditions.hpp"

using namespace brixom;
using fuzz::printable;

namespace {

namespace chr = std::chrono;

constexpr std::array<const char*, 7> shortDays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 7> longDays{"Sunday", "Monday", "Tuesday", "Wednesday",
                                               "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

enum class Form { imf, rfc850, asctime };

// A date in one of the three forms, from the calendar of <chrono>.
std::string formatDate(std::int64_t t, Form form) {
  const chr::sys_seconds at{chr::seconds{t}};
  const auto day = chr::floor<chr::days>(at);
  const chr::year_month_day ymd{day};
  const chr::hh_mm_ss hms{at - day};
  const unsigned wd = chr::weekday{day}.c_encoding();
  const int y = static_cast<int>(ymd.year());
  const unsigned m = static_cast<unsigned>(ymd.month()), d = static_cast<unsigned>(ymd.day());
  const auto h = hms.hours().count(), mi = hms.minutes().count();
  const auto s = hms.seconds().count();
  char buf[64];
  switch (form) {
    case Form::imf:
      std::snprintf(buf, sizeof buf, "%s, %02u %s %04d %02d:%02d:%02d GMT", shortDays[wd], d, months[m - 1], y,
                    static_cast<int>(h), static_cast<int>(mi), static_cast<int>(s));
      break;
    case Form::rfc850:
      std::snprintf(buf, sizeof buf, "%s, %02u-%s-%02d %02d:%02d:%02d GMT", longDays[wd], d, months[m - 1], y % 100,
                    static_cast<int>(h), static_cast<int>(mi), static_cast<int>(s));
      break;
    case Form::asctime:
      std::snprintf(buf, sizeof buf, "%s %s %2u %02d:%02d:%02d %04d", shortDays[wd], months[m - 1], d,
                    static_cast<int>(h), static_cast<int>(mi), static_cast<int>(s), y);
      break;
  }
  return buf;
}

// Dates the forms can carry: four-digit years, and two-digit ones only for
// 1970 to 2069.
bool representable(std::int64_t t, Form form) {
  constexpr std::int64_t year2070 = 3155760000, year10000 = 253402300800;
  return t >= 0 && t < (form == Form::rfc850 ? year2070 : year10000);
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A header value made from the input, with what it means.
struct DateValue {
  std::string text;
  std::optional<std::int64_t> date;  // when it is one valid date
};

DateValue makeDate(FuzzedDataProvider& in, std::int64_t mtime) {
  static constexpr std::array<std::int64_t, 7> offsets{0, 0, -1, 1, -86400, 86400, 31536000};
  if (in.ConsumeIntegralInRange(0, 4) == 0) {
    DateValue v{in.ConsumeRandomLengthString(40), std::nullopt};
    v.date = web::parseHttpDate(trim(v.text));  // whatever it is, if it reads
    return v;
  }
  const auto form = static_cast<Form>(in.ConsumeIntegralInRange(0, 2));
  std::int64_t t = mtime + offsets[in.ConsumeIntegralInRange<std::size_t>(0, offsets.size() - 1)];
  if (!representable(t, form)) t = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
  std::string text = formatDate(t, form);
  if (in.ConsumeBool()) text = " " + text + "\t";
  return {text, t};
}

// Comma-separated entity tags and "*", with what the list holds.
struct TagList {
  std::string text;
  bool star = false;
};

TagList makeTags(FuzzedDataProvider& in) {
  static constexpr std::array<std::string_view, 6> tags{"*", "\"abc\"", "W/\"abc\"", "", " * ", "\"*\""};
  TagList list;
  const auto n = in.ConsumeIntegralInRange(1, 4);
  for (int i = 0; i < n; ++i) {
    if (i) list.text += in.ConsumeBool() ? "," : ", ";
    const auto tag = tags[in.ConsumeIntegralInRange<std::size_t>(0, tags.size() - 1)];
    list.text += tag;
    list.star = list.star || trim(tag) == "*";
  }
  return list;
}

void checkDates(FuzzedDataProvider& in) {
  const auto t = in.ConsumeIntegralInRange<std::int64_t>(0, 253402300799);
  for (Form form : {Form::imf, Form::rfc850, Form::asctime}) {
    if (!representable(t, form)) continue;
    const std::string text = formatDate(t, form);
    CHECK(web::parseHttpDate(text) == t, "does not read back: " + text);
  }
  CHECK(web::httpDate(t) == formatDate(t, Form::imf), "httpDate(" + std::to_string(t) + ") = " + web::httpDate(t));
  // Whatever reads is a date that writes back to the same second.
  const std::string raw = in.ConsumeRemainingBytesAsString();
  if (auto parsed = web::parseHttpDate(raw))
    CHECK(web::parseHttpDate(web::httpDate(*parsed)) == parsed, "read " + printable(raw) + " as an odd date");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  if (in.ConsumeIntegralInRange(0, 3) == 0) {
    checkDates(in);
    return 0;
  }

  static constexpr std::array<std::string_view, 5> methods{"GET", "HEAD", "POST", "PUT", "get"};
  web::Request req;
  req.method = methods[in.ConsumeIntegralInRange<std::size_t>(0, methods.size() - 1)];
  const std::int64_t mtime = in.ConsumeBool() ? 0 : in.ConsumeIntegralInRange<std::int64_t>(1, 4102444800);
  const bool getOrHead = req.method == "GET" || req.method == "HEAD";

  std::optional<TagList> ifMatch, ifNoneMatch;
  std::optional<DateValue> ifUnmodified, ifModified, ifRange;
  bool range = false;
  if (in.ConsumeBool()) req.headers.add("If-Match", (ifMatch = makeTags(in))->text);
  if (in.ConsumeBool()) req.headers.add("If-None-Match", (ifNoneMatch = makeTags(in))->text);
  if (in.ConsumeBool()) req.headers.add("If-Unmodified-Since", (ifUnmodified = makeDate(in, mtime))->text);
  if (in.ConsumeBool()) req.headers.add("If-Modified-Since", (ifModified = makeDate(in, mtime))->text);
  if (in.ConsumeBool()) {
    if (in.ConsumeBool()) {
      ifRange = makeDate(in, mtime);
    } else {
      ifRange = DateValue{in.ConsumeBool() ? "\"abc\"" : "W/\"abc\"", std::nullopt};
    }
    req.headers.add("If-Range", ifRange->text);
  }
  if (in.ConsumeBool()) {
    req.headers.add("Range", "bytes=0-0");
    range = true;
  }

  // RFC 9110, 13.2.2, for a representation without an entity tag.
  unsigned status = 0;
  if (ifMatch ? !ifMatch->star : (mtime != 0 && ifUnmodified && ifUnmodified->date && mtime > *ifUnmodified->date)) {
    status = 412;
  } else if (ifNoneMatch ? ifNoneMatch->star
                         : (getOrHead && mtime != 0 && ifModified && ifModified->date && mtime <= *ifModified->date)) {
    status = getOrHead ? 304 : 412;
  }
  const bool rangeKept = !ifRange || (ifRange->date && mtime != 0 && *ifRange->date == mtime &&
                                      !trim(ifRange->text).starts_with('"') && !trim(ifRange->text).starts_with("W/"));
  const bool ignoreRange = status == 0 && range && !rangeKept;

  const std::string what = req.method + " at " + std::to_string(mtime) + " with " + [&] {
    std::string h;
    for (const auto& [name, value] : req.headers) h += name + ": " + printable(value) + "; ";
    return h;
  }();
  const web::PreconditionResult got = web::evaluatePreconditions(req, mtime);
  CHECK(got.status == status, "status " + std::to_string(got.status) + " instead of " + std::to_string(status) +
                                  " for " + what);
  if (status == 0) CHECK(got.ignoreRange == ignoreRange, "If-Range decided wrongly for " + what);
  return 0;
}
