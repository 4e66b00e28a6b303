#pragma once
// A temporary program folder for the targets that serve requests: made once,
// under a parent folder of its own that also holds a file outside the program
// folder, which no reply may ever refer to.
#include <string>
#include <string_view>
#include <vector>

#include "library/paths.hpp"

namespace brixom::fuzz {

class ProgramFolder {
 public:
  ProgramFolder();
  ~ProgramFolder();
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

  // The folder made for this process, removed at exit.
  static const ProgramFolder& instance();

  const library::Paths& paths() const { return paths_; }
  const std::string& baseDir() const { return paths_.baseDir; }
  // Every file in the folder as a URL path ("/icons/i0001.png"), folders
  // with a final "/".
  const std::vector<std::string>& urlPaths() const { return urlPaths_; }

  // Puts the user's files back as they were made (after an add or a remove).
  void resetUserFiles() const;
  // Whether `path` (cleaned, absolute) names the program folder or lies in it.
  bool contains(std::string_view path) const;
  // The file beside the program folder is still there, unchanged, and
  // nothing else has appeared beside the folder.
  bool outsideUntouched() const;

 private:
  std::string parent_;
  library::Paths paths_;
  std::vector<std::string> urlPaths_;
};

}  // namespace brixom::fuzz
