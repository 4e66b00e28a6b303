#pragma once
// The platform layer's hooks, called by start-up. On Windows they register
// the add-in and talk to the user; elsewhere they do nothing.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.hpp"

namespace brixom::setup {

// The command line as UTF-8 (on Windows from the wide command line).
std::vector<std::string> commandLine(int argc, char** argv);

// The full path of the running executable, as the system reports it.
std::expected<std::string, Failure> executablePath();

// `path` with every link and junction followed and each element in the form
// stored on disk; nullopt-like failure when it cannot be resolved.
std::expected<std::string, Failure> resolveLinks(const std::string& path);

// Runs once before serving; true asks start-up to end the process (status 0).
bool platformSetup(const std::string& exePath, const std::string& baseDir, bool background);

// Tells the user that another copy is already running.
void notifyAlreadyRunning();

// The content type the system records for a file name extension (with its
// dot), or nullopt. contentTypeLookup() gives null where the system records
// none (everywhere but Windows).
using ContentTypeLookup = std::optional<std::string> (*)(std::string_view ext);
ContentTypeLookup contentTypeLookup();

}  // namespace brixom::setup
