/*
 * Implements the request and reply values and the HTTP date helpers. Headers keep their fields in
 * a vector searched linearly, so get returns the first match in insertion order. A reply body
 * mixes text with spans of one open file; bodySize adds up their lengths, while bodyText actually
 * reads the spans. httpDate and parseHttpDate convert between Unix seconds and the HTTP date forms
 * through day counts of the proleptic Gregorian calendar.
 */
#include "web/http.hpp"

#include <array>
#include <charconv>

namespace brixom::web {

namespace {
// Only A-Z are folded; every other byte must match exactly.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
}  // namespace

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

std::string_view trimOWS(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The view points into the stored value and stays valid only until this Headers is next changed.
std::optional<std::string_view> Headers::get(std::string_view name) const {
  for (const auto& [k, v] : fields_)
    if (equalsIgnoreCase(k, name)) return std::string_view(v);
  return std::nullopt;
}

// The removal comes first, so the new field moves to the end of the order.
void Headers::set(std::string_view name, std::string value) {
  remove(name);
  fields_.emplace_back(std::string(name), std::move(value));
}

void Headers::add(std::string_view name, std::string value) { fields_.emplace_back(std::string(name), std::move(value)); }

void Headers::remove(std::string_view name) {
  std::erase_if(fields_, [&](const auto& f) { return equalsIgnoreCase(f.first, name); });
}

// Splits at the first "?": "/a?b?c" gives path "/a" and query "b?c". "/a?" sets hasQuery with an
// empty query, which tells it apart from "/a".
void Request::setTarget(std::string t) {
  target = std::move(t);
  auto q = target.find('?');
  if (q == std::string::npos) {
    path = target;
    query.clear();
    hasQuery = false;
  } else {
    path = target.substr(0, q);
    query = target.substr(q + 1);
    hasQuery = true;
  }
}

// Counts text sizes and span lengths without touching the file.
std::uint64_t Reply::bodySize() const {
  std::uint64_t n = 0;
  for (const auto& p : body) {
    if (auto* s = std::get_if<std::string>(&p))
      n += s->size();
    else
      n += std::get<FileSpan>(p).length;
  }
  return n;
}

std::string Reply::bodyText() const {
  std::string out;
  for (const auto& p : body) {
    if (auto* s = std::get_if<std::string>(&p)) {
      out += *s;
      continue;
    }
    const FileSpan& span = std::get<FileSpan>(p);
    // With no file, spans add nothing.
    if (!file) continue;
    std::string chunk(static_cast<std::size_t>(span.length), '\0');
    std::size_t have = 0;
    while (have < chunk.size()) {
      auto n = file->readAt(span.offset + have, std::span<char>(chunk.data() + have, chunk.size() - have));
      // A read error or a zero-byte read ends the span early, and the chunk is cut to the bytes
      // read. A file that has shrunk since the reply was built therefore yields shorter text than
      // bodySize.
      if (!n || *n == 0) break;
      have += *n;
    }
    chunk.resize(have);
    out += chunk;
  }
  return out;
}

Reply textReply(unsigned status, std::string_view text) {
  Reply r;
  r.status = status;
  r.headers.set("Content-Type", "text/plain; charset=utf-8");
  r.headers.set("X-Content-Type-Options", "nosniff");
  std::string body(text);
  body += '\n';
  r.setBody(std::move(body));
  return r;
}

std::string_view reasonPhrase(unsigned status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 412: return "Precondition Failed";
    case 413: return "Request Entity Too Large";
    case 416: return "Requested Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 505: return "HTTP Version Not Supported";
    // Any status not listed gets "Status".
    default: return "Status";
  }
}

namespace {

constexpr std::array<std::string_view, 7> dayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> monthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so a leap day falls at the end of the year, in 400-year eras of
  // 146097 days. For 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097
  // + 135080 - 719468 = 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil, using the same March-based eras; m and y are turned back to
// January-based at the end.
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

// Writes exactly two digits; any hundreds are dropped.
void two(std::string& out, unsigned v) {
  out += static_cast<char>('0' + v / 10 % 10);
  out += static_cast<char>('0' + v % 10);
}

struct Cursor {
  std::string_view s;
  std::size_t i = 0;
  // lit advances only on a full match. num reads exactly the given count of digits and leaves i in
  // place on failure.
  bool lit(std::string_view t) {
    if (s.substr(i, t.size()) != t) return false;
    i += t.size();
    return true;
  }
  bool num(unsigned digits, unsigned& out) {
    if (i + digits > s.size()) return false;
    out = 0;
    for (unsigned k = 0; k < digits; ++k) {
      char c = s[i + k];
      if (c < '0' || c > '9') return false;
      out = out * 10 + static_cast<unsigned>(c - '0');
    }
    i += digits;
    return true;
  }
  bool month(unsigned& m) {
    for (unsigned k = 0; k < 12; ++k)
      if (lit(monthNames[k])) {
        m = k + 1;
        return true;
      }
    return false;
  }
  bool time(unsigned& h, unsigned& mi, unsigned& se) {
    // A second of 60 is let through for leap seconds.
    return num(2, h) && lit(":") && num(2, mi) && lit(":") && num(2, se) && h < 24 && mi < 60 && se < 61;
  }
};

bool validDay(std::int64_t y, unsigned m, unsigned d) {
  static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1) return false;
  unsigned limit = days[m - 1];
  // Leap years follow the Gregorian rule: 2000 has a 29th of February, 1900 does not.
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) limit = 29;
  return d <= limit;
}

}  // namespace

std::string httpDate(std::int64_t unixSeconds) {
  // Floor division, so times before 1970 count back correctly: -1 gives day -1 and 86399 seconds.
  std::int64_t days = unixSeconds >= 0 ? unixSeconds / 86400 : -((-unixSeconds + 86399) / 86400);
  std::int64_t secs = unixSeconds - days * 86400;
  std::int64_t y;
  unsigned m, d;
  civilFromDays(days, y, m, d);
  std::string out;
  out.reserve(29);
  // Day 0 was a Thursday: (0 % 7 + 11) % 7 = 4, "Thu". The +11 keeps a negative remainder from
  // going below zero.
  out += dayNames[static_cast<std::size_t>(((days % 7) + 11) % 7)];
  out += ", ";
  two(out, d);
  out += ' ';
  out += monthNames[m - 1];
  out += ' ';
  // Four digits, as the form requires (and as parseHttpDate reads).
  const std::string year = std::to_string(y);
  // Years below 1000 are zero-padded; negative years are written as they are.
  if (y >= 0 && year.size() < 4) out.append(4 - year.size(), '0');
  out += year;
  out += ' ';
  two(out, static_cast<unsigned>(secs / 3600));
  out += ':';
  two(out, static_cast<unsigned>(secs / 60 % 60));
  out += ':';
  two(out, static_cast<unsigned>(secs % 60));
  out += " GMT";
  return out;
}

std::optional<std::int64_t> parseHttpDate(std::string_view text) {
  unsigned d = 0, m = 0, yy = 0, h = 0, mi = 0, se = 0;
  std::int64_t year = 0;
  bool ok = false;
  // IMF-fixdate: "Sun, 06 Nov 1994 08:49:37 GMT"
  {
    Cursor c{text};
    bool day = false;
    // The || stops at the first name that matches, so at most one is consumed. The day name is
    // never checked against the date.
    for (auto n : dayNames) day = day || c.lit(n);
    if (day && c.lit(", ") && c.num(2, d) && c.lit(" ") && c.month(m) && c.lit(" ") && c.num(4, yy) &&
        c.lit(" ") && c.time(h, mi, se) && c.lit(" GMT") && c.i == text.size()) {
      ok = true;
      year = yy;
    }
  }
  // RFC 850: "Sunday, 06-Nov-94 08:49:37 GMT"
  if (!ok) {
    static constexpr std::string_view longDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                                    "Thursday", "Friday", "Saturday"};
    Cursor c{text};
    bool day = false;
    for (auto n : longDays) day = day || c.lit(n);
    if (day && c.lit(", ") && c.num(2, d) && c.lit("-") && c.month(m) && c.lit("-") && c.num(2, yy) &&
        c.lit(" ") && c.time(h, mi, se) && c.lit(" GMT") && c.i == text.size()) {
      ok = true;
      // Two-digit years 00-69 are taken as 2000-2069, and 70-99 as 1970-1999.
      year = yy < 70 ? 2000 + yy : 1900 + yy;
    }
  }
  // asctime: "Sun Nov  6 08:49:37 1994"
  if (!ok) {
    Cursor c{text};
    bool day = false;
    for (auto n : dayNames) day = day || c.lit(n);
    if (day && c.lit(" ") && c.month(m) && c.lit(" ")) {
      // asctime pads a one-digit day with a space, so a second space means exactly one digit
      // follows.
      bool dayOk = c.lit(" ") ? c.num(1, d) : c.num(2, d);
      if (dayOk && c.lit(" ") && c.time(h, mi, se) && c.lit(" ") && c.num(4, yy) && c.i == text.size()) {
        ok = true;
        year = yy;
      }
    }
  }
  if (!ok || !validDay(year, m, d)) return std::nullopt;
  // A leap second counts as the second before it.
  if (se == 60) se = 59;
  return daysFromCivil(year, m, d) * 86400 + h * 3600 + mi * 60 + se;
}

}  // namespace brixom::web
