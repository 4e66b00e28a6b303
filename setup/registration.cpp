/*
 * Decides what registration does through the System interface alone, so the same logic runs
 * against the real registry or a test double. platformSetup either uninstalls, or checks the
 * folder and then writes the manifest path under officeKey and the background start command under
 * runKey. Its result says whether start-up should end. The user-facing texts live here, some with
 * the folder appended. inTempLocation and manifestPathIn work on Windows-style path strings only.
 */
#include "setup/registration.hpp"

#include <array>

#include "core/args.hpp"
#include "core/log.hpp"
#include "core/unicode.hpp"
#include "setup/message_box.hpp"

namespace brixom::setup {

namespace {

constexpr std::string_view tempFolderMessage =
    "This is running from a temporary folder, so it cannot be\n"
    "installed from here.\n"
    "\n"
    "Please do this instead:\n"
    "\n"
    "  1. Right-click the ZIP file and choose \"Extract All...\"\n"
    "  2. Pick a permanent place, e.g. your Documents folder\n"
    "  3. Open the extracted folder\n"
    "  4. Double-click \"Brixom Icon Library.exe\" again\n"
    "\n"
    "Current folder:\n";

constexpr std::string_view missingManifestMessage =
    "Some add-in files are missing from this folder.\n"
    "\n"
    "manifest.xml was not found next to the program. Please\n"
    "extract the whole ZIP again, keeping all files together.\n"
    "\n"
    "Current folder:\n";

constexpr std::string_view registrationFailedHead =
    "Could not register the add-in with PowerPoint.\n\nWindows reported:\n";
constexpr std::string_view registrationFailedTail =
    "\n\n"
    "This is usually a workplace policy blocking add-ins.\n"
    "Send this message to your IT team.";

constexpr std::string_view installedMessage =
    "Brixom Icon Library is installed.\n"
    "\n"
    "Next step:\n"
    "  1. Close PowerPoint completely, then open it again\n"
    "  2. Go to the Home tab and click \"Icon Library\"\n"
    "\n"
    "If the button is not on the Home tab, use:\n"
    "Insert  >  My Add-ins  >  Developer Add-ins\n"
    "\n"
    "Keep this folder where it is \u2014 the add-in loads from here.\n"
    "To remove it later, run \"Uninstall.cmd\" in this folder.";

constexpr std::string_view removedMessage =
    "Brixom Icon Library has been removed from PowerPoint.\n"
    "\n"
    "Restart PowerPoint to clear the Icon Library button.\n"
    "\n"
    "You can now delete this folder. Anything you added yourself\n"
    "is in the \"user-icons\" folder \u2014 copy it out first if you\n"
    "want to keep it.";

constexpr std::string_view alreadyRunningMessage =
    "The Brixom Icon Library is already running.\n"
    "\n"
    "If the panel is not showing in PowerPoint, close PowerPoint\n"
    "completely and open it again.";

std::string withFolder(std::string_view message, std::string_view baseDir) {
  std::string out(message);
  out += baseDir;
  return out;
}

}  // namespace

std::string manifestPathIn(std::string_view baseDir) {
  std::string out(baseDir);
  if (out.empty() || (out.back() != '\\' && out.back() != '/')) out += '\\';
  out += "manifest.xml";
  return out;
}

bool inTempLocation(std::string_view folder, std::string_view tempFolder) {
  std::string temp(tempFolder);
  // A drive root keeps its backslash.
  const bool driveRoot = temp.size() == 3 && temp[1] == ':' && temp[2] == '\\';
  if (!driveRoot && !temp.empty() && temp.back() == '\\') temp.pop_back();

  const std::string haystack = unicode::toLower(folder) + '\\';
  const std::array<std::string, 4> markers = {temp, "\\appdata\\local\\temp\\", "\\windows\\temp\\",
                                              "\\inetcache\\"};
  for (std::string marker : markers) {
    // An empty marker would shrink to a lone backslash that every haystack contains, so an empty
    // temp folder is skipped.
    if (marker.empty()) continue;
    if (marker.back() == '\\') marker.pop_back();
    marker = unicode::toLower(marker) + '\\';
    if (haystack.find(marker) != std::string::npos) return true;
  }
  return false;
}

void uninstall(System& sys) {
  // Failures of both deletes are ignored, so the box reports removal even when nothing was
  // registered.
  sys.deleteValue(officeKey, valueName);
  sys.deleteValue(runKey, valueName);
  sys.msgBox(removedMessage, iconInformation);
}

void notifyAlreadyRunning(System& sys) { sys.msgBox(alreadyRunningMessage, iconInformation); }

bool platformSetup(System& sys, const std::string& exePath, const std::string& baseDir, bool background) {
  // The uninstall switch comes before every folder check and always ends the process.
  if (hasArg("uninstall")) {
    uninstall(sys);
    return true;
  }
  const std::string manifest = manifestPathIn(baseDir);

  // Checks of the folder, only when a person started us: a logon start
  // registers wherever it runs from.
  if (!background) {
    // The temp check comes first, so a temporary copy that also lacks manifest.xml shows only the
    // temp message.
    if (inTempLocation(baseDir, sys.tempFolder())) {
      sys.msgBox(withFolder(tempFolderMessage, baseDir), iconWarning);
      sys.log(log::format("refused to install from temp location: %s", baseDir));
      return true;
    }
    if (!sys.fileExists(manifest)) {
      sys.msgBox(withFolder(missingManifestMessage, baseDir), iconError);
      sys.log(log::format("manifest.xml missing in %s", baseDir));
      return true;
    }
  }

  // Read before the write and compared without regard to case, so the install box shows only when
  // the stored path differs or was absent.
  const bool registeredBefore = unicode::equalFold(sys.getValue(officeKey, valueName), manifest);

  // A failed Office write always ends the process; only a start by hand shows the system's text,
  // while a logon start just logs it.
  if (auto written = sys.setValue(officeKey, valueName, manifest); !written) {
    sys.log(log::format("registry %s failed: %v", officeKey, written.error()));
    if (!background) {
      std::string text(registrationFailedHead);
      text += written.error().text();
      text += registrationFailedTail;
      sys.msgBox(text, iconError);
    }
    return true;
  }

  // The quotes keep a path with spaces whole in the Run command; a failure of this write is only
  // logged, and serving goes on.
  const std::string runCommand = "\"" + exePath + "\" --background";
  if (auto written = sys.setValue(runKey, valueName, runCommand); !written)
    sys.log(log::format("registry %s failed: %v", runKey, written.error()));

  if (!registeredBefore && !background) sys.msgBox(installedMessage, iconInformation);
  return false;
}

}  // namespace brixom::setup
