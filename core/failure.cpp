/*
 * Turns a Failure into log text and classifies its error code. On Windows, system-category codes
 * are rendered through the system's own message table. lastSystemFailure reads errno or
 * GetLastError, so it must run right after the failing call, before anything else can overwrite
 * them.
 */
#include "core/failure.hpp"

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#endif

namespace brixom {

std::string Failure::text() const {
  std::string out = op;
  if (!target.empty()) {
    // With an empty operation, the target starts the text without a leading space.
    out += out.empty() ? "" : " ";
    out += target;
  }
  if (code) {
    // When the operation and target are both empty, the text is the bare message, with no ": "
    // before it.
    out += out.empty() ? "" : ": ";
#ifdef _WIN32
    // libstdc++ knows only a short text for a few codes; the system knows all.
    if (code.category() == std::system_category()) {
      out += windowsErrorText(static_cast<unsigned long>(code.value()));
      return out;
    }
#endif
    out += code.message();
  }
  return out;
}

bool Failure::notFound() const {
  // Comparing an error_code with an errc value tests error-condition equivalence, not raw numbers,
  // so any category that maps to these conditions matches.
  return code == std::errc::no_such_file_or_directory || code == std::errc::not_a_directory;
}

bool Failure::permissionDenied() const {
  return code == std::errc::permission_denied || code == std::errc::operation_not_permitted;
}

#ifdef _WIN32
namespace {
// Converts the first `n` units of a wide text to UTF-8 (files::fromWide lives
// above this module's leaf).
std::string narrow(const wchar_t* w, int n) {
  if (n <= 0) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, w, n, nullptr, 0, nullptr, nullptr);
  // The first call measures the UTF-8 length, and the second fills a buffer of exactly that size.
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, n, out.data(), size, nullptr, nullptr);
  return out;
}
}  // namespace

std::string windowsErrorText(unsigned long code) {
  wchar_t buf[300];
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  // 0x0409 asks for the US English text; when that is unavailable, language 0 lets the system pick
  // its default.
  DWORD n = FormatMessageW(flags, nullptr, code, 0x0409, buf, 300, nullptr);
  if (n == 0) n = FormatMessageW(flags, nullptr, code, 0, buf, 300, nullptr);
  if (n == 0) return "winapi error #" + std::to_string(code);
  while (n > 0 && (buf[n - 1] == L'\r' || buf[n - 1] == L'\n')) --n;
  return narrow(buf, static_cast<int>(n));
}
#endif

Failure lastSystemFailure(std::string op, std::string target) {
#ifdef _WIN32
  return Failure{std::move(op), std::move(target),
                 std::error_code(static_cast<int>(GetLastError()), std::system_category())};
#else
  // errno values belong to the generic category, so they compare directly with std::errc.
  return Failure{std::move(op), std::move(target), std::error_code(errno, std::generic_category())};
#endif
}

}  // namespace brixom
