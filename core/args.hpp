#pragma once
// The process's command-line arguments and the switch test on them.
#include <string>
#include <string_view>
#include <vector>

namespace brixom {

// Keeps the argument list (UTF-8; the first is the program's own name).
void setArguments(std::vector<std::string> args);
const std::vector<std::string>& arguments();

// True when an argument after the first is the switch `name`: leading "-"
// and "/" characters (any number, any mix) dropped, the rest equal to `name`
// under Unicode simple case folding.
bool hasArg(std::string_view name);
bool hasArgIn(const std::vector<std::string>& args, std::string_view name);

}  // namespace brixom
