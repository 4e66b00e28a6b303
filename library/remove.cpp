// POST /api/remove (remove a user icon, or hide a shipped one) and
// POST /api/restore (show every hidden icon again).
#include <algorithm>
#include <mutex>
#include <string>

#include "core/files.hpp"
#include "library/operations.hpp"
#include "library/store.hpp"

namespace brixom::library {
namespace {

// Whether the id names a file in the folder itself, never a path elsewhere.
bool isFileName(std::string_view id) {
  return id.find_first_of("/\\:") == std::string_view::npos && id != "." && id != "..";
}

void removeUserIcon(const Paths& paths, std::string_view removed) {
  LoadedEntries user = readEntries(paths.userFile);
  if (!setAsideIfDamaged(paths.userFile, user.state)) return;  // change nothing
  std::erase_if(user.list, [&](const entry& record) { return id(record) == removed; });
  (void)saveJSON(paths.userFile, toJSON(std::move(user.list)));  // a failure changes nothing more
  if (!isFileName(removed)) return;
  const std::string stem(removed);
  files::removePath(files::joinPath(paths.userDir, stem + ".png"));
  files::removePath(files::joinPath(paths.userDir, stem + ".svg"));
}

void hideShippedIcon(const Paths& paths, std::string_view hiddenID) {
  LoadedStrings hidden = readStrings(paths.hiddenFile);
  if (!setAsideIfDamaged(paths.hiddenFile, hidden.state)) return;
  hidden.list.emplace_back(hiddenID);
  // Byte order: std::string compares its chars as unsigned bytes.
  std::sort(hidden.list.begin(), hidden.list.end());
  hidden.list.erase(std::unique(hidden.list.begin(), hidden.list.end()), hidden.list.end());
  (void)saveJSON(paths.hiddenFile, toJSON(std::move(hidden.list)));
}

}  // namespace

Answer handleRemove(const Paths& paths, const json::Value& request) {
  const json::Value* value = request.get("id");
  const std::string* given = value ? value->asString() : nullptr;
  const std::string_view target = given ? std::string_view(*given) : std::string_view();

  std::lock_guard hold(libraryLock);
  if (!target.empty()) {
    switch (target[0]) {
      case 'u':
        removeUserIcon(paths, target);
        break;
      case 'i':
      case 'a':
      case 'l':
      case 'g':
        hideShippedIcon(paths, target);
        break;
      default:
        break;
    }
  }
  return okAnswer();
}

Answer restore(const Paths& paths) {
  {
    std::lock_guard hold(libraryLock);
    // Only to know whether a damaged list must be set aside first.
    const FileState state = readStrings(paths.hiddenFile).state;
    if (setAsideIfDamaged(paths.hiddenFile, state)) (void)saveJSON(paths.hiddenFile, json::Value(json::Array()));
  }
  return okAnswer();
}

}  // namespace brixom::library
