#pragma once
// The file system as the rest of the program needs it. Paths are UTF-8 text
// on every platform; on Windows they are widened only at the system call.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.hpp"

namespace brixom::files {

#ifdef _WIN32
inline constexpr char separator = '\\';
std::wstring toWide(std::string_view utf8);
std::string fromWide(std::wstring_view utf16);
#else
inline constexpr char separator = '/';
#endif

// Lexical cleaning by the platform's rules: one separator between elements,
// no "." elements, each ".." removes the element before it (never above the
// root), no trailing separator except on a bare root ("/", "C:\"). On
// Windows forward slashes become backslashes and a drive or share prefix is
// kept as it stands.
std::string cleanPath(std::string_view path);

// `dir` and `name` joined with the separator, then cleaned.
std::string joinPath(std::string_view dir, std::string_view name);

// Everything before the last separator, cleaned ("." when there is none).
std::string parentPath(std::string_view path);

struct Info {
  bool isDir = false;
  std::uint64_t size = 0;
  std::int64_t mtime = 0;  // whole seconds since the Unix epoch
};

// A file or folder opened for reading. Move-only; closes itself.
class File {
 public:
  static std::expected<File, Failure> open(const std::string& path);

  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  std::expected<Info, Failure> info() const;
  // Reads up to buf.size() bytes at `offset`; 0 at the end of the file.
  std::expected<std::size_t, Failure> readAt(std::uint64_t offset, std::span<char> buf) const;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

struct DirEntry {
  std::string name;
  bool isDir = false;
};

// The entries of a folder, without "." and "..", in no particular order.
std::expected<std::vector<DirEntry>, Failure> listDir(const std::string& path);

// The whole content of a file.
std::expected<std::string, Failure> readFile(const std::string& path);

// Creates or truncates `path` (mode 0644) and writes `bytes` whole.
std::expected<void, Failure> writeFile(const std::string& path, std::string_view bytes);

// Writes `bytes` to a temporary file beside `path` (mode 0644), flushes it to
// the disk and moves it over `path` in one step: readers see the old content
// or the new, never a part.
std::expected<void, Failure> saveAtomic(const std::string& path, std::string_view bytes);

// Creates the folder and every missing parent (mode 0755); an existing
// folder is success.
std::expected<void, Failure> createDirs(const std::string& path);

// True when the status of the path can be read, following links.
bool exists(const std::string& path);

std::expected<void, Failure> renamePath(const std::string& from, const std::string& to);

// Removes the path as a file; failing that, as an empty folder; failing that,
// when it is a read-only file, clears the read-only attribute and tries again.
bool removePath(const std::string& path);

}  // namespace brixom::files
