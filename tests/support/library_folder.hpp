#pragma once
// A temporary program folder with its "user-icons" folder, and the helpers the
// library's tests share.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/files.hpp"
#include "core/json.hpp"
#include "library/answer.hpp"
#include "library/paths.hpp"
#include "support/program_dir.hpp"

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

namespace brixom::test {

// Parses JSON text that a test knows to be valid.
inline json::Value parse(std::string_view text) {
  auto v = json::read(text);
  EXPECT_TRUE(v.has_value()) << "not JSON: " << text;
  return v ? std::move(*v) : json::Value();
}

// The JSON text a value is written as.
inline std::string text(const json::Value& v) { return json::write(v).value_or("<encode failed>"); }

class LibraryFolder {
 public:
  LibraryFolder() : paths(library::Paths::under(dir.path())) { (void)files::createDirs(paths.userDir); }

  test::ProgramDir dir;
  library::Paths paths;

  // Files by their place in the program folder, such as "user-icons/user.json".
  void write(std::string_view relative, std::string_view content) const { dir.write(relative, content); }
  std::string read(std::string_view relative) const { return dir.read(relative); }
  bool has(std::string_view relative) const { return dir.exists(relative); }

  std::string userList() const { return read("user-icons/user.json"); }
  std::string hiddenList() const { return read("user-icons/hidden.json"); }

  // The names in "user-icons" that begin with `prefix`.
  std::vector<std::string> userFilesStartingWith(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const auto& e : files::listDir(paths.userDir).value_or(std::vector<files::DirEntry>{}))
      if (e.name.starts_with(prefix)) out.push_back(e.name);
    return out;
  }
};

#ifndef _WIN32
// While it lives, no file of this process can grow beyond `bytes`: a write
// past that point fails (EFBIG) instead of raising SIGXFSZ. A way to make a
// save fail halfway, even for root.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit lowered = previous_;
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
};
#endif

}  // namespace brixom::test
