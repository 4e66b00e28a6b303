#pragma once
// Registration with PowerPoint: the decisions of the platform hooks, over the
// few operations of the system they need, so that they run (and are tested)
// anywhere. setup_windows.cpp supplies the real operations.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/failure.hpp"

namespace brixom::setup {

// Both values are named "BrixomIconLibrary", under these keys of the current
// user's hive.
inline constexpr std::string_view officeKey = "Software\\Microsoft\\Office\\16.0\\WEF\\Developer";
inline constexpr std::string_view runKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view valueName = "BrixomIconLibrary";

// What registration asks of the system. Registry keys are relative to the
// current user's hive.
class System {
 public:
  virtual ~System() = default;
  virtual std::expected<void, Failure> setValue(std::string_view keyPath, std::string_view name,
                                                std::string_view value) = 0;
  virtual std::string getValue(std::string_view keyPath, std::string_view name) = 0;
  virtual void deleteValue(std::string_view keyPath, std::string_view name) = 0;
  // Returns when the user has dismissed the box.
  virtual void msgBox(std::string_view text, std::uintptr_t style) = 0;
  // The user's temporary folder as the system reports it; "" when none.
  virtual std::string tempFolder() = 0;
  // True when the path's file-system attributes can be read.
  virtual bool fileExists(const std::string& path) = 0;
  virtual void log(std::string_view line) = 0;
};

// With the uninstall switch: removes the registration and asks to end.
// Otherwise (refusing, by hand, a temporary folder or one without
// manifest.xml) registers the add-in and the logon start, and tells the user
// on a first installation. True asks start-up to end the process.
bool platformSetup(System& sys, const std::string& exePath, const std::string& baseDir, bool background);

// Deletes both values, whatever they hold, and says so.
void uninstall(System& sys);

void notifyAlreadyRunning(System& sys);

// True when `folder` lies in a temporary place: the user's temporary folder
// (`tempFolder`, as the system reports it) or below it, or below a path
// component INetCache, or AppData\Local\Temp, or Windows\Temp, in any
// letter case.
bool inTempLocation(std::string_view folder, std::string_view tempFolder);

// `baseDir` joined with "manifest.xml" by Windows rules.
std::string manifestPathIn(std::string_view baseDir);

}  // namespace brixom::setup
