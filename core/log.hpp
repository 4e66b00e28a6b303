#pragma once
// The process-wide line logger. Every line is "YYYY/MM/DD hh:mm:ss message\n",
// written whole in one write under the logger's own lock, to server.log once
// start-up has opened it and to the standard error stream before that.
//
// Messages are made from a format text with placeholders: %s (a text), %d (an
// integer) and %v (a failure's text, or any value in its plain form). Each
// placeholder takes the next argument, whatever its letter.
#include <chrono>
#include <concepts>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.hpp"

namespace brixom::log {

// Points the logger at `path`, created with mode 0644 or truncated. On failure
// the logger keeps its current destination and false is returned.
bool openFile(const std::string& path);

// Points the logger back at the standard error stream (the old destination
// is left open, as the log file always is).
void useStandardError();

// Writes one finished line (prefix added here). Safe from any thread.
void writeLine(std::string_view message);

// "5ms", "1s", "320ms" -- the plain form of a pause.
std::string durationText(std::chrono::milliseconds d);

// The local calendar time of a moment.
std::tm localTime(std::time_t t);

// The local date and time prefix for a moment, "2026/12/15 15:23:58 ".
std::string prefix(std::chrono::system_clock::time_point when);

namespace detail {
inline std::string text(std::string_view s) { return std::string(s); }
inline std::string text(const std::string& s) { return s; }
inline std::string text(const char* s) { return s; }
inline std::string text(const Failure& f) { return f.text(); }
inline std::string text(std::chrono::milliseconds d) { return durationText(d); }
template <std::integral T>
std::string text(T v) { return std::to_string(v); }
std::string format(std::string_view fmt, const std::vector<std::string>& args);
}  // namespace detail

template <class... Args>
std::string format(std::string_view fmt, const Args&... args) {
  return detail::format(fmt, {detail::text(args)...});
}

template <class... Args>
void line(std::string_view fmt, const Args&... args) {
  writeLine(format(fmt, args...));
}

// Logs the line, then ends the process with exit status 1 at once.
[[noreturn]] void fatalLine(std::string_view message);

template <class... Args>
[[noreturn]] void fatal(std::string_view fmt, const Args&... args) {
  fatalLine(format(fmt, args...));
}

}  // namespace brixom::log
