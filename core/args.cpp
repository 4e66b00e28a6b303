/*
 * Keeps the process's argument list in one function-local static, set once at start-up and read
 * afterwards. Switches are tested by dropping any leading '-' and '/' characters and comparing the
 * rest under case folding, so "--Background" and "/background" both match "background".
 */
#include "core/args.hpp"

#include "core/unicode.hpp"

namespace brixom {

namespace {
std::vector<std::string>& store() {
  static std::vector<std::string> args;
  return args;
}
}  // namespace

void setArguments(std::vector<std::string> args) { store() = std::move(args); }

const std::vector<std::string>& arguments() { return store(); }

bool hasArgIn(const std::vector<std::string>& args, std::string_view name) {
  // Starts at 1 to pass over the program name.
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string_view a = args[i];
    std::size_t start = a.find_first_not_of("-/");
    // An argument made only of dashes or slashes becomes empty.
    a = start == std::string_view::npos ? std::string_view() : a.substr(start);
    if (unicode::equalFold(a, name)) return true;
  }
  return false;
}

bool hasArg(std::string_view name) { return hasArgIn(store(), name); }

}  // namespace brixom
