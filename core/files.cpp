/*
 * Wraps the file system behind one interface for Windows and POSIX. Paths are cleaned, joined and
 * split as text. Files are opened read-only for positional reads, while writes replace whole
 * files. Folders are listed, created with their parents, and removed. Every fallible call returns
 * std::expected with a Failure naming the operation and the path. On Windows, UTF-8 paths become
 * UTF-16 at each system call. readFile combines File::open, info and readAt, and saveAtomic writes
 * a flushed temporary file next to the target and renames it over the target.
 */
#include "core/files.hpp"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace brixom::files {

// ---------------------------------------------------------------- paths

namespace {

// Windows accepts both slashes as separators, while POSIX accepts only '/'.
bool isSep(char c) {
#ifdef _WIN32
  return c == '\\' || c == '/';
#else
  return c == '/';
#endif
}

// Length of the part of the path that cleaning leaves alone: "C:" or
// "\\server\share" on Windows; nothing elsewhere.
std::size_t volumeLength(std::string_view p) {
#ifdef _WIN32
  // A drive letter and colon, such as "C:", make a two-character volume.
  if (p.size() >= 2 && p[1] == ':' &&
      ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z')))
    return 2;
  // For a UNC name, "\\srv\pub\a" gives 9, the length of "\\srv\pub"; a third character of '.' is
  // never taken as a server name.
  if (p.size() >= 5 && isSep(p[0]) && isSep(p[1]) && !isSep(p[2]) && p[2] != '.') {
    std::size_t i = 2;
    while (i < p.size() && !isSep(p[i])) ++i;  // server
    // A server with no share after it, such as "\\srv\", is no volume and gives 0.
    if (i + 1 < p.size() && isSep(p[i]) && !isSep(p[i + 1])) {
      ++i;
      while (i < p.size() && !isSep(p[i])) ++i;  // share
      return i;
    }
  }
#else
  (void)p;
#endif
  return 0;
}

}  // namespace

// Cleans the path as text alone, without touching the disk: "a/./b/../c//" becomes "a/c", "/../x"
// becomes "/x", and "../a/.." becomes "..".
std::string cleanPath(std::string_view path) {
  std::size_t vol = volumeLength(path);
  std::string out(path.substr(0, vol));
#ifdef _WIN32
  // The volume part is kept as given, apart from its slashes, which become backslashes.
  for (char& c : out)
    if (c == '/') c = '\\';
#endif
  std::string_view rest = path.substr(vol);
  bool rooted = !rest.empty() && isSep(rest[0]);
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && isSep(rest[i])) ++i;
    std::size_t start = i;
    while (i < rest.size() && !isSep(rest[i])) ++i;
    std::string_view el = rest.substr(start, i - start);
    // Empty elements from repeated separators, and "." elements, vanish.
    if (el.empty() || el == ".") continue;
    // ".." cancels the element before it unless that is also "..". Above a root it is dropped,
    // since nothing lies above the root; in a relative path it is kept.
    if (el == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(el);
      }
      continue;
    }
    parts.push_back(el);
  }
  if (rooted) out += separator;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k) out += separator;
    out += parts[k];
  }
  // An empty result becomes ".", and a bare drive "C:" becomes "C:.".
  if (out.empty() || (vol && out.size() == vol && !rooted && parts.empty())) out += '.';
  return out;
}

// The result is cleaned, so a name with ".." climbs out of dir and a leading separator in name is
// absorbed: ("/a", "../b") gives "/b", and ("/a", "/b") gives "/a/b".
std::string joinPath(std::string_view dir, std::string_view name) {
  std::string joined(dir);
  joined += separator;
  joined += name;
  return cleanPath(joined);
}

// Cuts at the last separator and cleans what is left: "/a/b" gives "/a", "b" gives ".", and "/"
// gives "/" itself, which ends the recursion in createDirs.
std::string parentPath(std::string_view path) {
  std::size_t vol = volumeLength(path);
  std::size_t i = path.size();
  while (i > vol && !isSep(path[i - 1])) --i;
  // With no separator after the volume, the parent is the current folder: "." or, for example,
  // "C:.".
  if (i == vol) return cleanPath(std::string(path.substr(0, vol)) + ".");
  return cleanPath(path.substr(0, i));
}

// ---------------------------------------------------------------- Windows

#ifdef _WIN32

std::wstring toWide(std::string_view utf8) {
  // The first call measures the converted length, and the second fills a buffer of that size.
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string fromWide(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

namespace {

std::int64_t unixSeconds(FILETIME ft) {
  ULARGE_INTEGER u;
  u.LowPart = ft.dwLowDateTime;
  u.HighPart = ft.dwHighDateTime;
  // 100-ns ticks since 1601-01-01 to seconds since 1970-01-01.
  return static_cast<std::int64_t>(u.QuadPart / 10000000ULL) - 11644473600LL;
}

}  // namespace

std::expected<File, Failure> File::open(const std::string& path) {
  // The share flags let other processes read, write, rename or delete the file while it is open.
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder, so info can report isDir.
  HANDLE h = CreateFileW(toWide(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(lastSystemFailure("open", path));
  File f;
  f.path_ = path;
  f.handle_ = h;
  return f;
}

// The moved-from object is left without a handle, so only one destructor closes it.
File::File(File&& other) noexcept : path_(std::move(other.path_)), handle_(other.handle_) {
  other.handle_ = nullptr;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (handle_) CloseHandle(handle_);
    path_ = std::move(other.path_);
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

File::~File() {
  if (handle_) CloseHandle(handle_);
}

std::expected<Info, Failure> File::info() const {
  BY_HANDLE_FILE_INFORMATION bi;
  if (!GetFileInformationByHandle(handle_, &bi)) return std::unexpected(lastSystemFailure("stat", path_));
  Info i;
  i.isDir = (bi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  i.size = (static_cast<std::uint64_t>(bi.nFileSizeHigh) << 32) | bi.nFileSizeLow;
  i.mtime = unixSeconds(bi.ftLastWriteTime);
  return i;
}

std::expected<std::size_t, Failure> File::readAt(std::uint64_t offset, std::span<char> buf) const {
  OVERLAPPED ov{};
  ov.Offset = static_cast<DWORD>(offset);
  ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  // ReadFile takes a DWORD count, so one call reads at most 1 << 30 bytes (1 GiB), and callers
  // loop for more.
  DWORD want = static_cast<DWORD>(std::min<std::size_t>(buf.size(), 1u << 30));
  if (!ReadFile(handle_, buf.data(), want, &got, &ov)) {
    // A synchronous read at an offset past the end reports ERROR_HANDLE_EOF; it returns 0 bytes,
    // as pread does at the end.
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    return std::unexpected(lastSystemFailure("read", path_));
  }
  return got;
}

std::expected<std::vector<DirEntry>, Failure> listDir(const std::string& path) {
  WIN32_FIND_DATAW fd;
  // FindFirstFileW takes a pattern, not a folder, so "*" is appended to list every entry.
  HANDLE h = FindFirstFileW(toWide(joinPath(path, "*")).c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(lastSystemFailure("readdir", path));
  std::vector<DirEntry> out;
  do {
    std::wstring_view name = fd.cFileName;
    if (name == L"." || name == L"..") continue;
    out.push_back({fromWide(name), (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileW(h, &fd));
  // The error is read before FindClose can change it. Only ERROR_NO_MORE_FILES means the listing
  // ended normally.
  DWORD err = GetLastError();
  FindClose(h);
  if (err != ERROR_NO_MORE_FILES)
    return std::unexpected(Failure{"readdir", path, std::error_code(static_cast<int>(err), std::system_category())});
  return out;
}

namespace {
std::expected<void, Failure> writeWhole(const std::string& path, std::string_view bytes, bool flush) {
  // CREATE_ALWAYS creates the file or truncates an existing one.
  HANDLE h = CreateFileW(toWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(lastSystemFailure("open", path));
  while (!bytes.empty()) {
    DWORD done = 0;
    // Writes go in chunks of at most 1 GiB, each chunk resuming after the bytes already written.
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!WriteFile(h, bytes.data(), want, &done, nullptr)) {
      Failure f = lastSystemFailure("write", path);
      CloseHandle(h);
      return std::unexpected(f);
    }
    bytes.remove_prefix(done);
  }
  if (flush && !FlushFileBuffers(h)) {
    Failure f = lastSystemFailure("flush", path);
    CloseHandle(h);
    return std::unexpected(f);
  }
  // A failing close is reported too, since the data may not have reached the file.
  if (!CloseHandle(h)) return std::unexpected(lastSystemFailure("close", path));
  return {};
}
}  // namespace

std::expected<void, Failure> writeFile(const std::string& path, std::string_view bytes) {
  return writeWhole(path, bytes, false);
}

std::expected<void, Failure> renamePath(const std::string& from, const std::string& to) {
  // MOVEFILE_REPLACE_EXISTING lets a rename replace the target, as saveAtomic needs.
  // MOVEFILE_WRITE_THROUGH returns only once the move is on disk.
  if (!MoveFileExW(toWide(from).c_str(), toWide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return std::unexpected(lastSystemFailure("rename", from));
  return {};
}

std::expected<void, Failure> createDirs(const std::string& path) {
  // An existing folder succeeds at once, and an existing non-folder fails with not_a_directory.
  // Otherwise the parents are made first, recursively, until a path whose parent is itself.
  std::string clean = cleanPath(path);
  DWORD attr = GetFileAttributesW(toWide(clean).c_str());
  if (attr != INVALID_FILE_ATTRIBUTES) {
    if (attr & FILE_ATTRIBUTE_DIRECTORY) return {};
    return std::unexpected(Failure{"mkdir", clean, std::make_error_code(std::errc::not_a_directory)});
  }
  std::string parent = parentPath(clean);
  if (parent != clean) {
    if (auto r = createDirs(parent); !r) return r;
  }
  // A folder created concurrently by someone else is not an error, but the path is checked again
  // to be sure it is now a folder.
  if (!CreateDirectoryW(toWide(clean).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    return std::unexpected(lastSystemFailure("mkdir", clean));
  attr = GetFileAttributesW(toWide(clean).c_str());
  if (attr == INVALID_FILE_ATTRIBUTES || !(attr & FILE_ATTRIBUTE_DIRECTORY))
    return std::unexpected(Failure{"mkdir", clean, std::make_error_code(std::errc::not_a_directory)});
  return {};
}

bool exists(const std::string& path) {
  // Opening follows links the way a stat does.
  return File::open(path).has_value();
}

bool removePath(const std::string& path) {
  std::wstring w = toWide(path);
  // The path is tried as a file first, then as a folder.
  if (DeleteFileW(w.c_str())) return true;
  if (RemoveDirectoryW(w.c_str())) return true;
  DWORD attr = GetFileAttributesW(w.c_str());
  // A read-only file refuses deletion, so its read-only attribute is cleared and the delete tried
  // once more.
  if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_READONLY) && !(attr & FILE_ATTRIBUTE_DIRECTORY)) {
    SetFileAttributesW(w.c_str(), attr & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    return DeleteFileW(w.c_str()) != 0;
  }
  return false;
}

// ---------------------------------------------------------------- POSIX

#else

std::expected<File, Failure> File::open(const std::string& path) {
  // Calls interrupted by a signal are retried. O_CLOEXEC keeps the descriptor from passing into
  // child processes.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(lastSystemFailure("open", path));
  File f;
  f.path_ = path;
  f.fd_ = fd;
  return f;
}

// -1 marks a File without a descriptor, which the destructor and move assignment both check.
File::File(File&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    path_ = std::move(other.path_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<Info, Failure> File::info() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return std::unexpected(lastSystemFailure("stat", path_));
  Info i;
  i.isDir = S_ISDIR(st.st_mode);
  i.size = static_cast<std::uint64_t>(st.st_size);
  // Only whole seconds of the modification time are kept.
  i.mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  return i;
}

std::expected<std::size_t, Failure> File::readAt(std::uint64_t offset, std::span<char> buf) const {
  for (;;) {
    // pread leaves the file position alone, so a const File can read at any offset; 0 bytes means
    // the end of the file.
    ssize_t n = ::pread(fd_, buf.data(), buf.size(), static_cast<off_t>(offset));
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(lastSystemFailure("read", path_));
  }
}

std::expected<std::vector<DirEntry>, Failure> listDir(const std::string& path) {
  DIR* d = ::opendir(path.c_str());
  if (!d) return std::unexpected(lastSystemFailure("open", path));
  std::vector<DirEntry> out;
  // readdir returns null both at the end and on error, so errno is cleared before each call and
  // tested afterwards.
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    bool isDir = false;
    // Some file systems report DT_UNKNOWN. Links are followed with stat, so a link to a folder
    // counts as a folder and a broken link as a file.
    if (e->d_type == DT_DIR) {
      isDir = true;
    } else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      struct stat st;
      std::string full = path + "/" + std::string(name);
      isDir = ::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    out.push_back({std::string(name), isDir});
    errno = 0;
  }
  int err = errno;
  ::closedir(d);
  if (err != 0) return std::unexpected(Failure{"readdirent", path, std::error_code(err, std::generic_category())});
  return out;
}

namespace {
std::expected<void, Failure> writeWhole(const std::string& path, std::string_view bytes, bool flush) {
  int fd;
  do {
    // The file is created with mode 0644, less the umask, or truncated if it exists.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(lastSystemFailure("open", path));
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes becomes an io_error, so the loop cannot spin without progress.
    if (n <= 0) {
      Failure f = n < 0 ? lastSystemFailure("write", path)
                        : Failure{"write", path, std::make_error_code(std::errc::io_error)};
      ::close(fd);
      return std::unexpected(f);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (flush && ::fsync(fd) != 0) {
    Failure f = lastSystemFailure("fsync", path);
    ::close(fd);
    return std::unexpected(f);
  }
  // close can report a write failure deferred until then, so its result is checked.
  if (::close(fd) != 0) return std::unexpected(lastSystemFailure("close", path));
  return {};
}
}  // namespace

std::expected<void, Failure> writeFile(const std::string& path, std::string_view bytes) {
  return writeWhole(path, bytes, false);
}

std::expected<void, Failure> renamePath(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(lastSystemFailure("rename", from));
  return {};
}

std::expected<void, Failure> createDirs(const std::string& path) {
  std::string clean = cleanPath(path);
  struct stat st;
  if (::stat(clean.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return std::unexpected(Failure{"mkdir", clean, std::make_error_code(std::errc::not_a_directory)});
  }
  std::string parent = parentPath(clean);
  // Recursion stops at "." (the current folder of a relative path) and at a root, whose parent is
  // itself.
  if (parent != clean && parent != ".") {
    if (auto r = createDirs(parent); !r) return r;
  }
  if (::mkdir(clean.c_str(), 0755) != 0) {
    Failure f = lastSystemFailure("mkdir", clean);
    // If mkdir fails because another process created the folder meanwhile, the call still succeeds
    // as long as the path is now a folder.
    if (::stat(clean.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return std::unexpected(f);
  }
  return {};
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool removePath(const std::string& path) {
  // The path is tried as a file first, then as an empty folder; the result is false if neither
  // works.
  if (::unlink(path.c_str()) == 0) return true;
  return ::rmdir(path.c_str()) == 0;
}

#endif

// ---------------------------------------------------------------- shared

std::expected<std::string, Failure> readFile(const std::string& path) {
  // On Windows, a folder opens too, so the isDir check below turns that case into is_a_directory.
  auto f = File::open(path);
  if (!f) return std::unexpected(f.error());
  auto info = f->info();
  if (!info) return std::unexpected(info.error());
  if (info->isDir) return std::unexpected(Failure{"read", path, std::make_error_code(std::errc::is_a_directory)});
  std::string out;
  // The buffer starts at the reported size, and reading continues until readAt returns 0. A
  // 10-byte file fills 10 bytes, grows to 4,106, reads 0, and ends trimmed to 10; an empty file
  // grows to 4,096 at once and ends as "".
  out.resize(static_cast<std::size_t>(info->size));
  std::size_t have = 0;
  for (;;) {
    if (have == out.size()) out.resize(out.size() + 4096);  // the file may have grown
    auto n = f->readAt(have, std::span<char>(out.data() + have, out.size() - have));
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    have += *n;
  }
  out.resize(have);
  return out;
}

std::expected<void, Failure> saveAtomic(const std::string& path, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  // For example, "lib.json.tmp-4213-7": a per-thread number plus a process-wide counter keep
  // concurrent saves in this process from sharing one temporary file.
  std::string temp = path + ".tmp-" +
                     std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()) % 100000) + "-" +
                     std::to_string(counter.fetch_add(1));
  // The temporary file is flushed to disk before the rename, so the name never points at unwritten
  // data. A failure is reported against the final path, keeping its operation and code.
  if (auto r = writeWhole(temp, bytes, true); !r) {
    removePath(temp);
    return std::unexpected(Failure{r.error().op, path, r.error().code});
  }
  // If the rename fails, the temporary file is removed and the target keeps its old contents.
  if (auto r = renamePath(temp, path); !r) {
    removePath(temp);
    return r;
  }
#ifndef _WIN32
  // The rename itself lives in the folder: flush that too, so the new name
  // survives a power cut. A folder that cannot be flushed is no failure of
  // the save, which has already taken place.
  int dir = ::open(parentPath(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
#endif
  return {};
}

}  // namespace brixom::files
