#include "core/failure.hpp"

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#endif

namespace brixom {

std::string Failure::text() const {
  std::string out = op;
  if (!target.empty()) {
    out += out.empty() ? "" : " ";
    out += target;
  }
  if (code) {
    out += out.empty() ? "" : ": ";
    out += code.message();
  }
  return out;
}

bool Failure::notFound() const {
  return code == std::errc::no_such_file_or_directory || code == std::errc::not_a_directory;
}

bool Failure::permissionDenied() const {
  return code == std::errc::permission_denied || code == std::errc::operation_not_permitted;
}

Failure lastSystemFailure(std::string op, std::string target) {
#ifdef _WIN32
  return Failure{std::move(op), std::move(target),
                 std::error_code(static_cast<int>(GetLastError()), std::system_category())};
#else
  return Failure{std::move(op), std::move(target), std::error_code(errno, std::generic_category())};
#endif
}

}  // namespace brixom
