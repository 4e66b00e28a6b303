#pragma once
#include <string>

#include "core/files.hpp"

namespace brixom::library {

// The program paths, fixed by start-up and only read afterwards.
struct Paths {
  std::string baseDir;     // the program folder
  std::string userDir;     // baseDir + user-icons
  std::string userFile;    // userDir + user.json
  std::string hiddenFile;  // userDir + hidden.json

  static Paths under(const std::string& baseDir) {
    Paths p;
    p.baseDir = files::cleanPath(baseDir);
    p.userDir = files::joinPath(p.baseDir, "user-icons");
    p.userFile = files::joinPath(p.userDir, "user.json");
    p.hiddenFile = files::joinPath(p.userDir, "hidden.json");
    return p;
  }
};

}  // namespace brixom::library
