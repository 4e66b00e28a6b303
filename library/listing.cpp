// GET /api/library: the shipped records less the hidden ones, then the user's
// records, each with where it comes from and the URLs of its files.
#include <mutex>
#include <string>
#include <unordered_set>

#include "core/files.hpp"
#include "library/operations.hpp"
#include "library/store.hpp"

namespace brixom::library {
namespace {

json::Value text(std::string_view prefix, std::string_view id, std::string_view suffix) {
  std::string s;
  s.reserve(prefix.size() + id.size() + suffix.size());
  s += prefix;
  s += id;
  s += suffix;
  return json::Value(std::move(s));
}

// The URL of the SVG file `id`.svg in `dir`, served under `urlDir`, or null
// when there is no such file.
json::Value svgURL(const std::string& dir, std::string_view urlDir, std::string_view id) {
  std::string name(id);
  name += ".svg";
  if (!exists(files::joinPath(dir, name))) return json::Value(nullptr);
  return text(urlDir, name, "");
}

bool isInfographic(const json::Object& record) {
  const json::Value* cat = record.find("cat");
  const std::string* s = cat ? cat->asString() : nullptr;
  return s && *s == "info";
}

}  // namespace

Answer handleLibrary(const Paths& paths) {
  std::lock_guard hold(libraryLock);

  std::vector<entry> shipped = loadEntries(files::joinPath(files::joinPath(paths.baseDir, "icons"), "library.json"));
  std::vector<std::string> hiddenList = loadStrings(paths.hiddenFile);
  const std::unordered_set<std::string_view> hidden(hiddenList.begin(), hiddenList.end());
  const std::string svgDir = files::joinPath(paths.baseDir, "icons-svg");

  json::Array result;
  result.reserve(shipped.size() + 16);
  for (entry& stored : shipped) {
    const std::string key(id(stored));  // the record is moved below
    if (hidden.contains(key)) continue;
    json::Object record = stored ? std::move(*stored) : json::Object();
    record.set("src", "base");
    if (isInfographic(record)) {
      record.set("url", text("/infographs/", key, ".png"));
      record.set("pptx", text("/infographs/", key, ".pptx"));
      record.set("svg", nullptr);
    } else {
      record.set("url", text("/icons/", key, ".png"));
      record.set("svg", svgURL(svgDir, "/icons-svg/", key));
    }
    result.emplace_back(std::move(record));
  }

  for (entry& stored : loadEntries(paths.userFile)) {
    const std::string key(id(stored));
    json::Object record = stored ? std::move(*stored) : json::Object();
    record.set("src", "user");
    record.set("url", text("/user-icons/", key, ".png"));
    record.set("svg", svgURL(paths.userDir, "/user-icons/", key));
    result.emplace_back(std::move(record));
  }

  return answer(200, json::Value(std::move(result)));
}

}  // namespace brixom::library
