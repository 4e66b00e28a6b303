#pragma once
// A failure as a value: the operation, what it was done to, and the system's
// error. Its text is what log lines insert for a failure.
#include <string>
#include <system_error>

namespace brixom {

struct Failure {
  std::string op;      // "open", "mkdir", "bind", ...
  std::string target;  // the path or address concerned; may be empty
  std::error_code code;

  // "open /x/y: No such file or directory"
  std::string text() const;

  bool notFound() const;
  bool permissionDenied() const;
};

// The failure of the last system call, read from errno (or GetLastError on
// Windows).
Failure lastSystemFailure(std::string op, std::string target);

#ifdef _WIN32
// The system's message for a Windows error code: US English first, else the
// default language, without its trailing line break; "winapi error #N" when
// the system has none. Failures in the system category read this way.
std::string windowsErrorText(unsigned long code);
#endif

}  // namespace brixom
