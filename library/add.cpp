// POST /api/add: store a PNG image (and its SVG text) under a new user id and
// append its record to the user list.
#include <cstdint>
#include <mutex>
#include <string>

#include "core/files.hpp"
#include "core/unicode.hpp"
#include "library/base64.hpp"
#include "library/data_url.hpp"
#include "library/operations.hpp"
#include "library/store.hpp"

namespace brixom::library {
namespace {

constexpr std::size_t maxNameBytes = 60;
constexpr std::size_t maxKeywords = 30;
constexpr std::size_t svgLookahead = 1000;  // "<svg" must lie wholly within these bytes

const std::string* stringKey(const json::Value& request, std::string_view key) {
  const json::Value* v = request.get(key);
  return v ? v->asString() : nullptr;
}

bool isTrue(const json::Value& request, std::string_view key) {
  const json::Value* v = request.get(key);
  const bool* b = v ? v->asBool() : nullptr;
  return b && *b;
}

// The integer part of x + 0.5, toward zero; -2^63 when that is out of range.
std::int64_t roundBox(double x) {
  constexpr double twoTo63 = 9223372036854775808.0;
  const double sum = x + 0.5;
  if (!(sum < twoTo63) || sum < -twoTo63) return INT64_MIN;
  return static_cast<std::int64_t>(sum);
}

json::Array keywords(const json::Value& request) {
  json::Array out;
  const json::Value* kw = request.get("kw");
  const json::Array* items = kw ? kw->asArray() : nullptr;
  if (!items) return out;
  for (const json::Value& item : *items) {
    if (out.size() == maxKeywords) break;  // the rest could add nothing
    const std::string* s = item.asString();
    if (!s) continue;
    std::string word = unicode::toLower(unicode::trimSpace(*s));
    if (!word.empty()) out.emplace_back(std::move(word));
  }
  return out;
}

json::Object newRecord(const json::Value& request, const std::string& newID) {
  json::Object record;
  record.set("id", newID);

  const std::string* name = stringKey(request, "name");
  record.set("name", name && !name->empty() ? name->substr(0, maxNameBytes) : std::string("Custom icon"));
  record.set("kw", keywords(request));

  const json::Value* aspect = request.get("aspect");
  const double* ratio = aspect ? aspect->asNumber() : nullptr;
  record.set("aspect", ratio ? *ratio : 1.0);

  const std::string* cat = stringKey(request, "cat");
  if (!cat || *cat != "logo") return record;
  record.set("cat", "logo");
  const json::Value* box = request.get("box");
  const json::Array* corners = box ? box->asArray() : nullptr;
  if (corners && corners->size() == 4) {
    json::Array rounded;
    for (const json::Value& v : *corners) {
      const double* d = v.asNumber();
      if (!d) break;
      rounded.emplace_back(roundBox(*d));  // a whole number: 0 is never -0
    }
    if (rounded.size() == 4) record.set("box", std::move(rounded));
  }
  if (isTrue(request, "full")) record.set("full", true);
  if (isTrue(request, "dark")) record.set("dark", true);
  return record;
}

bool wantsSVG(const std::string* svgText) {
  if (!svgText || svgText->empty()) return false;
  return std::string_view(*svgText).substr(0, svgLookahead).find("<svg") != std::string_view::npos;
}

}  // namespace

Answer handleAdd(const Paths& paths, const json::Value& request) {
  const std::string* dataUrl = stringKey(request, "dataUrl");
  auto payload = matchDataURL(dataUrl ? std::string_view(*dataUrl) : std::string_view());
  if (!payload) return errorAnswer(400, "need png dataUrl");
  auto png = decodeBase64(*payload);
  if (!png) return errorAnswer(400, "bad base64");

  std::lock_guard hold(libraryLock);

  LoadedEntries user = readEntries(paths.userFile);
  // With no number left above the highest user id, any id handed out could
  // be one in use, and its files would be overwritten: refuse instead.
  std::optional<std::string> newID = nextID(user.list);
  if (!newID) return errorAnswer(500, "cannot save library");
  // Set a damaged list aside before anything is written, so that a failure
  // here leaves no files behind.
  if (!setAsideIfDamaged(paths.userFile, user.state)) return errorAnswer(500, "cannot save library");
  // The records of a list set aside still own their icon files here: the new
  // icon takes the first id past them instead of overwriting one.
  if (user.state == FileState::damaged) {
    while (files::exists(files::joinPath(paths.userDir, *newID + ".png")) ||
           files::exists(files::joinPath(paths.userDir, *newID + ".svg"))) {
      std::vector<entry> taken{json::Object()};
      taken.back()->set("id", *newID);
      newID = nextID(taken);
      if (!newID) return errorAnswer(500, "cannot save library");
    }
  }

  if (!files::writeFile(files::joinPath(paths.userDir, *newID + ".png"), *png))
    return errorAnswer(500, "cannot write icon");
  const std::string* svgText = stringKey(request, "svgText");
  if (wantsSVG(svgText)) {
    (void)files::writeFile(files::joinPath(paths.userDir, *newID + ".svg"), *svgText);  // optional
  }

  json::Object record = newRecord(request, *newID);
  json::Object reply = record;
  user.list.emplace_back(std::move(record));
  if (!saveJSON(paths.userFile, toJSON(std::move(user.list)))) return errorAnswer(500, "cannot save library");

  reply.set("src", "user");
  reply.set("url", "/user-icons/" + *newID + ".png");
  return answer(200, json::Value(std::move(reply)));
}

}  // namespace brixom::library
