#pragma once
// The library's files and records: loading and saving the lists, record ids,
// id allocation for user icons, and the one lock every operation works under.
//
// None of these routines takes libraryLock; the caller holds it.
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.hpp"
#include "core/json.hpp"

namespace brixom::library {

// One icon record. A null element of a record list is an absent record: it
// has no keys, and it is written back as null.
using entry = std::optional<json::Object>;

// The lock of the library's files. Not recursive.
inline std::mutex libraryLock;

// How a list file read: it was not there, it read and decoded, or it is there
// but could not be read or decoded (its content was not used).
enum class FileState { missing, loaded, damaged };

struct LoadedEntries {
  std::vector<entry> list;
  FileState state = FileState::missing;
};

struct LoadedStrings {
  std::vector<std::string> list;
  FileState state = FileState::missing;
};

// A record list (the library file or the user list): an array of objects and
// nulls, or null. Anything else, or a file that cannot be read, is an empty
// list; `state` tells which of these it was.
LoadedEntries readEntries(const std::string& path);
// The hidden list: an array of strings and nulls (a null reads as the empty
// string), or null. Otherwise as readEntries.
LoadedStrings readStrings(const std::string& path);

// The same, for readers that do not care why a list is empty.
std::vector<entry> loadEntries(const std::string& path);
std::vector<std::string> loadStrings(const std::string& path);

// A record list as a JSON array, absent records as null.
json::Value toJSON(std::vector<entry> list);
json::Value toJSON(std::vector<std::string> list);

// Encodes `value` and writes it to `path` in one step (temporary file beside
// it, flushed, then moved over it), so that a failure leaves the old file
// whole. An encoding failure leaves the file untouched.
std::expected<void, Failure> saveJSON(const std::string& path, const json::Value& value);

// Before a list that read as `state` is saved over: a damaged file is renamed
// to "<name>.damaged-YYYYMMDD-HHMMSS" (local time, "-2", "-3", ... when that
// name is taken) and a line is logged. Fails only when the rename fails; the
// caller must then not save.
std::expected<void, Failure> setAsideIfDamaged(const std::string& path, FileState state);

// The record's "id" when it is a string, else the empty text.
std::string_view id(const entry& record);

// Whether anything (file, folder) is at the path, following links.
bool exists(const std::string& path);

// The number a user id stands for: a lower-case u, white space other than LF,
// an optional sign and decimal digits (whatever follows them is ignored),
// within the signed 64-bit range. nullopt for any other id.
std::optional<std::int64_t> userNumber(std::string_view id);

// "u" and one more than the highest user number in the list, with at least
// four digits (u0000 for a list without one). nullopt when the highest number
// is already the largest 64-bit value: no new id exists then, and handing out
// any existing one could overwrite an icon.
std::optional<std::string> nextID(const std::vector<entry>& list);

}  // namespace brixom::library
