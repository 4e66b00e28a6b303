/*
 * Reads and writes the library's JSON list files and works out the ids of user icons. Each reader
 * loads a file with files::readFile and decodes it with json::read, limited to the allowed kinds.
 * It reports whether the file was missing, loaded or damaged. Writers turn a list back into a JSON
 * array and save it through files::saveAtomic. A damaged file can first be renamed aside by
 * setAsideIfDamaged, and nextID relies on userNumber to find the highest user number in a list.
 */
#include "library/store.hpp"

#include <chrono>
#include <ctime>
#include <limits>
#include <system_error>

#include "core/files.hpp"
#include "core/log.hpp"
#include "core/unicode.hpp"

namespace brixom::library {
namespace {

// The top level a list file may hold is an array, or null, which reads as an empty list; any other
// kind makes json::read fail, and the file then counts as damaged.
constexpr json::KindSet listTop = json::bit(json::Kind::Array) | json::bit(json::Kind::Null);

// Why a file could not be read: not there at all, or there but unusable.
FileState unreadable(const std::string& path) {
  // A read that fails while something is still at the path counts as damaged, so a later save
  // renames it aside instead of writing over it; only an absent path is missing.
  return files::exists(path) ? FileState::damaged : FileState::missing;
}

std::string_view baseName(std::string_view path) {
  // With no separator in the path, the whole path comes back unchanged.
  std::size_t cut = path.find_last_of(files::separator);
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// "20261215-153000" for the current local time.
std::string stamp() {
  std::tm tm = log::localTime(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
  char buf[32];
  // std::tm stores years since 1900 and months from 0, hence the two additions.
  std::snprintf(buf, sizeof buf, "%04d%02d%02d-%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// White space that may stand between the u and the number of a user id: the
// Unicode White_Space characters except the line feed.
bool idSpace(char32_t c) { return c != U'\n' && unicode::isWhiteSpace(c); }

}  // namespace

LoadedEntries readEntries(const std::string& path) {
  auto bytes = files::readFile(path);
  if (!bytes) return {{}, unreadable(path)};
  auto value = json::read(*bytes, {listTop, json::bit(json::Kind::Object) | json::bit(json::Kind::Null)});
  // A decode failure keeps nothing: the result is an empty list marked damaged, never a partial
  // list.
  if (!value) return {{}, FileState::damaged};
  LoadedEntries out{{}, FileState::loaded};
  // A null top level has no array, so the list stays empty but is marked loaded.
  if (json::Array* items = value->asArray()) {
    out.list.reserve(items->size());
    for (json::Value& item : *items) {
      if (json::Object* record = item.asObject()) {
        out.list.emplace_back(std::move(*record));
      } else {
        // A non-object element is kept as an absent record, so the list keeps its length and
        // toJSON writes that place back as null.
        out.list.emplace_back(std::nullopt);
      }
    }
  }
  return out;
}

LoadedStrings readStrings(const std::string& path) {
  auto bytes = files::readFile(path);
  if (!bytes) return {{}, unreadable(path)};
  auto value = json::read(*bytes, {listTop, json::bit(json::Kind::String) | json::bit(json::Kind::Null)});
  if (!value) return {{}, FileState::damaged};
  LoadedStrings out{{}, FileState::loaded};
  if (const json::Array* items = value->asArray()) {
    out.list.reserve(items->size());
    for (const json::Value& item : *items) {
      const std::string* s = item.asString();
      // A null element becomes an empty string that still takes its place; saving the list later
      // writes it as "" rather than null.
      out.list.push_back(s ? *s : std::string());
    }
  }
  return out;
}

// The state is dropped, so a caller of these cannot tell a missing file from a damaged one.
std::vector<entry> loadEntries(const std::string& path) { return readEntries(path).list; }

std::vector<std::string> loadStrings(const std::string& path) { return readStrings(path).list; }

json::Value toJSON(std::vector<entry> list) {
  json::Array out;
  out.reserve(list.size());
  for (entry& record : list) {
    if (record) {
      out.emplace_back(std::move(*record));
    } else {
      out.emplace_back(nullptr);
    }
  }
  return json::Value(std::move(out));
}

json::Value toJSON(std::vector<std::string> list) {
  json::Array out;
  out.reserve(list.size());
  for (std::string& s : list) out.emplace_back(std::move(s));
  return json::Value(std::move(out));
}

std::expected<void, Failure> saveJSON(const std::string& path, const json::Value& value) {
  auto text = json::write(value);
  // On an encoding failure saveAtomic is never reached, so the file on disk stays as it was.
  if (!text) return std::unexpected(Failure{"encode", path, std::make_error_code(std::errc::invalid_argument)});
  return files::saveAtomic(path, *text);
}

std::expected<void, Failure> setAsideIfDamaged(const std::string& path, FileState state) {
  if (state != FileState::damaged) return {};
  const std::string first = path + ".damaged-" + stamp();
  std::string target = first;
  // Each numbered try is built from the first name, not the previous try: name.damaged-STAMP, then
  // name.damaged-STAMP-2, then -3, up to the first name not taken.
  for (int n = 2; files::exists(target); ++n) target = first + "-" + std::to_string(n);
  // When the rename fails, the damaged file stays where it is; the failure returned tells the
  // caller to skip the save, so those bytes are not overwritten.
  if (auto moved = files::renamePath(path, target); !moved) {
    log::line("%s could not be read and could not be set aside: %v", baseName(path), moved.error());
    return moved;
  }
  log::line("%s could not be read; set aside as %s", baseName(path), baseName(target));
  return {};
}

std::string_view id(const entry& record) {
  if (!record) return {};
  const json::Value* value = record->find("id");
  const std::string* s = value ? value->asString() : nullptr;
  return s ? std::string_view(*s) : std::string_view();
}

bool exists(const std::string& path) { return files::exists(path); }

std::optional<std::int64_t> userNumber(std::string_view text) {
  // Only a lower-case u as the first byte starts a user id: "U12" and "12" both give nullopt.
  if (text.empty() || text[0] != 'u') return std::nullopt;
  std::size_t pos = 1;
  while (pos < text.size()) {
    unicode::Decoded d = unicode::decodeUtf8(text, pos);
    // Decoding stops at the first invalid byte sequence or at a character that is not id space, so
    // "u 42" and "u\t42" both read 42.
    if (!d.valid || !idSpace(d.cp)) break;
    pos += d.size;
  }
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  // The magnitude, up to 2^63 (the most negative number); beyond that the
  // digits are still consumed but the number no longer fits.
  constexpr std::uint64_t limit = std::uint64_t{1} << 63;
  std::uint64_t magnitude = 0;
  bool tooLarge = false;
  std::size_t digits = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, ++digits) {
    auto d = static_cast<std::uint64_t>(text[pos] - '0');
    // The test keeps magnitude*10+d at most 2^63 without overflowing the unsigned type: magnitude
    // 922337203685477580 with d = 8 meets (2^63-8)/10 = 922337203685477580 exactly and gives 2^63,
    // while d = 9 would exceed it.
    if (tooLarge || magnitude > (limit - d) / 10) {
      tooLarge = true;
    } else {
      magnitude = magnitude * 10 + d;
    }
  }
  // No digits, as in "u" or "u-", or an overflow gives nullopt; text after the digits, as in
  // "u12.png", is ignored.
  if (digits == 0 || tooLarge) return std::nullopt;
  if (negative) {
    // 2^63 fits only as the most negative value, since negating the signed cast of it would
    // overflow.
    if (magnitude == limit) return std::numeric_limits<std::int64_t>::min();
    return -static_cast<std::int64_t>(magnitude);
  }
  if (magnitude == limit) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

std::optional<std::string> nextID(const std::vector<entry>& list) {
  // Starting at -1 makes a list with no user number, or with only negative ones, produce u0000.
  std::int64_t largest = -1;
  for (const entry& record : list) {
    if (auto n = userNumber(id(record)); n && *n > largest) largest = *n;
  }
  if (largest == std::numeric_limits<std::int64_t>::max()) return std::nullopt;
  std::string digits = std::to_string(largest + 1);
  // Pads to four digits: 7 becomes u0007, while 12345 stays u12345.
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return "u" + digits;
}

}  // namespace brixom::library
