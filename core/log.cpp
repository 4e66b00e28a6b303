/*
 * Writes timestamped log lines to one shared destination, a file or the standard error stream,
 * with separate raw writers for Windows and POSIX. openFile and useStandardError swap that
 * destination under the same mutex writeLine holds while writing, so each line goes wholly to one
 * place. Messages come from detail::format, which fills placeholders with argument texts made
 * beforehand.
 */
#include "core/log.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "core/files.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace brixom::log {
namespace {

std::mutex& lock() {
  static std::mutex m;
  return m;
}

#ifdef _WIN32
HANDLE destination = nullptr;  // null: the standard error stream

// Keeps writing until every byte is out; a failed or zero-byte write drops the rest of the line
// instead of looping forever. Callers hold lock().
void writeAll(std::string_view bytes) {
  HANDLE h = destination ? destination : GetStdHandle(STD_ERROR_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  while (!bytes.empty()) {
    DWORD done = 0;
    if (!WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) || done == 0) return;
    bytes.remove_prefix(done);
  }
}
#else
int destination = STDERR_FILENO;

// A write interrupted by a signal is retried; any other failure or a zero-byte write drops the
// rest of the line.
void writeAll(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(destination, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}
#endif

// Appends the last two decimal digits of v: 7 gives "07", 2026 gives "26".
void two(std::string& out, int v) {
  out += static_cast<char>('0' + v / 10 % 10);
  out += static_cast<char>('0' + v % 10);
}

}  // namespace

// The file is opened before locking, so writers wait only for the swap.
bool openFile(const std::string& path) {
#ifdef _WIN32
  // Shared for reading, writing and deleting, so that a second copy of the
  // program can truncate the log while this one still holds it open.
  HANDLE h = CreateFileW(files::toWide(path).c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  std::lock_guard g(lock());
  destination = h;
  return true;
#else
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::lock_guard g(lock());
  destination = fd;
  return true;
#endif
}

void useStandardError() {
  std::lock_guard g(lock());
#ifdef _WIN32
  destination = nullptr;
#else
  destination = STDERR_FILENO;
#endif
}

std::tm localTime(std::time_t t) {
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  return tm;
}

std::string prefix(std::chrono::system_clock::time_point when) {
  std::tm tm = localTime(std::chrono::system_clock::to_time_t(when));
  std::string out;
  out.reserve(20);
  int year = tm.tm_year + 1900;
  // Year 2026 gives "2" and "0" here and "26" from two(), so the year is always four digits.
  out += std::to_string(year / 1000 % 10) + std::to_string(year / 100 % 10);
  two(out, year % 100);
  out += '/';
  two(out, tm.tm_mon + 1);
  out += '/';
  two(out, tm.tm_mday);
  out += ' ';
  two(out, tm.tm_hour);
  out += ':';
  two(out, tm.tm_min);
  out += ':';
  two(out, tm.tm_sec);
  out += ' ';
  return out;
}

// The line is built before locking, so the lock covers only the write; out is never empty because
// it starts with the prefix.
void writeLine(std::string_view message) {
  std::string out = prefix(std::chrono::system_clock::now());
  out += message;
  if (out.back() != '\n') out += '\n';
  std::lock_guard g(lock());
  writeAll(out);
}

void fatalLine(std::string_view message) {
  writeLine(message);
  // _Exit skips destructors, atexit handlers and stdio flushing; the line survives because
  // writeAll sent it straight to the handle or descriptor.
  std::_Exit(1);
}

std::string durationText(std::chrono::milliseconds d) {
  auto ms = d.count();
  // 5000 ms gives "5s", 1500 ms "1500ms", and 0 "0ms".
  if (ms != 0 && ms % 1000 == 0) return std::to_string(ms / 1000) + "s";
  return std::to_string(ms) + "ms";
}

namespace detail {
std::string format(std::string_view fmt, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(fmt.size() + 64);
  std::size_t next = 0;
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
    // "%%" gives one %; any other verb, or a % at the very end, is copied as written.
    if (c == '%' && i + 1 < fmt.size()) {
      char verb = fmt[i + 1];
      if (verb == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (verb == 's' || verb == 'd' || verb == 'v') {
        // A placeholder without an argument becomes "%!s(MISSING)" with its own letter; arguments
        // left over are ignored.
        out += next < args.size() ? args[next] : std::string("%!") + verb + "(MISSING)";
        ++next;
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}
}  // namespace detail

}  // namespace brixom::log
