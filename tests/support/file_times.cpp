/*
 * Sets the access and modification time of a file or folder to whole Unix seconds, using Win32
 * calls on Windows and utimensat elsewhere.
 */
#include "support/file_times.hpp"

#ifdef _WIN32
#include <windows.h>

#include "core/files.hpp"
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace brixom::test {

#ifdef _WIN32
bool setModTime(const std::string& path, std::int64_t seconds) {
  // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened as well as a file.
  HANDLE h = CreateFileW(files::toWide(path).c_str(), FILE_WRITE_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  ULARGE_INTEGER ticks;
  // FILETIME counts 100-nanosecond ticks from an earlier epoch than Unix time; the constant moves
  // Unix seconds onto that epoch, and 10 000 000 ticks make one second.
  ticks.QuadPart = static_cast<ULONGLONG>(seconds + 11644473600LL) * 10000000ULL;
  FILETIME ft;
  ft.dwLowDateTime = ticks.LowPart;
  ft.dwHighDateTime = ticks.HighPart;
  // The creation time is left alone; the access and write times both get ft.
  bool ok = SetFileTime(h, nullptr, &ft, &ft) != 0;
  CloseHandle(h);
  return ok;
}
#else
bool setModTime(const std::string& path, std::int64_t seconds) {
  timespec times[2];
  times[0].tv_sec = static_cast<time_t>(seconds);
  times[0].tv_nsec = 0;
  times[1] = times[0];
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}
#endif

}  // namespace brixom::test
