/*
 * Supplies the platform hooks outside Windows. Arguments pass through unchanged, the executable
 * path is read from the /proc/self/exe link, and links are resolved with realpath. Setup, the
 * running notice and content-type lookup do nothing.
 */
#include <climits>
#include <cstdlib>

#include <unistd.h>

#include "setup/platform.hpp"

namespace brixom::setup {

std::vector<std::string> commandLine(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

std::expected<std::string, Failure> executablePath() {
  std::string buf(PATH_MAX, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n < 0) return std::unexpected(lastSystemFailure("readlink", "/proc/self/exe"));
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

std::expected<std::string, Failure> resolveLinks(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::unexpected(lastSystemFailure("realpath", path));
  std::string out(resolved);
  // realpath with a null buffer allocates its result, which is freed here once copied.
  std::free(resolved);
  return out;
}

bool platformSetup(const std::string&, const std::string&, bool) { return false; }

void notifyAlreadyRunning() {}

ContentTypeLookup contentTypeLookup() { return nullptr; }

}  // namespace brixom::setup
