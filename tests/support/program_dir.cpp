/*
 * Gives each ProgramDir an empty folder of its own under the system temporary directory and
 * deletes it with everything inside on destruction; relative paths are joined onto it for reading
 * and writing.
 */
#include "support/program_dir.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>

#include "core/files.hpp"

namespace brixom::test {

namespace fs = std::filesystem;

ProgramDir::ProgramDir() {
  static std::atomic<int> counter{0};
  // The atomic counter keeps objects made in the same clock tick, even on different threads, from
  // getting the same name.
  auto tag = std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
             std::to_string(counter++);
  path_ = (fs::temp_directory_path() / ("brixom-prog-" + tag)).string();
  fs::create_directories(path_);
}

ProgramDir::~ProgramDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

std::string ProgramDir::at(std::string_view relative) const { return files::joinPath(path_, relative); }

void ProgramDir::write(std::string_view relative, std::string_view content) const {
  std::string full = at(relative);
  (void)files::createDirs(files::parentPath(full));
  (void)files::writeFile(full, content);
}

// An empty file also reads as "", the same as a missing one.
std::string ProgramDir::read(std::string_view relative) const { return files::readFile(at(relative)).value_or(""); }

bool ProgramDir::exists(std::string_view relative) const { return files::exists(at(relative)); }

}  // namespace brixom::test
