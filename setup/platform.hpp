#pragma once
// The platform layer's hooks, called by start-up. On Windows they register
// the add-in and talk to the user; elsewhere they do nothing.
#include <expected>
#include <string>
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

}  // namespace brixom::setup
