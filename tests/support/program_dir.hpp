#pragma once
// A temporary program folder: created empty under /tmp, removed with
// everything in it when the object goes.
#include <string>
#include <string_view>

namespace brixom::test {

class ProgramDir {
 public:
  ProgramDir();
  ~ProgramDir();
  ProgramDir(const ProgramDir&) = delete;
  ProgramDir& operator=(const ProgramDir&) = delete;

  const std::string& path() const { return path_; }
  std::string at(std::string_view relative) const;  // path_ + "/" + relative
  // Writes a file, creating its folders.
  void write(std::string_view relative, std::string_view content) const;
  std::string read(std::string_view relative) const;  // "" when missing
  bool exists(std::string_view relative) const;

 private:
  std::string path_;
};

}  // namespace brixom::test
