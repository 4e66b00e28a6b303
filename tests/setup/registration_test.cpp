/*
 * Tests platformSetup. Asked to uninstall, it deletes both registry values. Started by hand, it
 * refuses folders that are temporary or lack manifest.xml. Otherwise it writes the Office
 * developer value and the Run value on every start. A true result means the program stops after
 * setup, and false means it goes on. FakeSystem implements System by recording each call as one
 * event string, so tests compare the exact order of reads, writes, log lines and message boxes;
 * inTempLocation, manifestPathIn and notifyAlreadyRunning are checked on their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/args.hpp"
#include "setup/registration.hpp"

namespace brixom::setup {
namespace {

// The texts as the user must see them, written out here on their own so that
// a slip in the program's copy shows.
const std::string tempText =
    "This is running from a temporary folder, so it cannot be\ninstalled from here.\n\nPlease do this "
    "instead:\n\n  1. Right-click the ZIP file and choose \"Extract All...\"\n  2. Pick a permanent place, "
    "e.g. your Documents folder\n  3. Open the extracted folder\n  4. Double-click \"Brixom Icon "
    "Library.exe\" again\n\nCurrent folder:\n";
const std::string missingText =
    "Some add-in files are missing from this folder.\n\nmanifest.xml was not found next to the program. "
    "Please\nextract the whole ZIP again, keeping all files together.\n\nCurrent folder:\n";
// Shown with style 0x40 only on a first installation by hand, as the last event of that run.
const std::string installedText =
    "Brixom Icon Library is installed.\n\nNext step:\n  1. Close PowerPoint completely, then open it "
    "again\n  2. Go to the Home tab and click \"Icon Library\"\n\nIf the button is not on the Home tab, "
    "use:\nInsert  >  My Add-ins  >  Developer Add-ins\n\nKeep this folder where it is \xE2\x80\x94 the "
    "add-in loads from here.\nTo remove it later, run \"Uninstall.cmd\" in this folder.";
// Shown after both values are deleted, even when none was registered and even in the background.
const std::string removedText =
    "Brixom Icon Library has been removed from PowerPoint.\n\nRestart PowerPoint to clear the Icon Library "
    "button.\n\nYou can now delete this folder. Anything you added yourself\nis in the \"user-icons\" "
    "folder \xE2\x80\x94 copy it out first if you\nwant to keep it.";
const std::string runningText =
    "The Brixom Icon Library is already running.\n\nIf the panel is not showing in PowerPoint, close "
    "PowerPoint\ncompletely and open it again.";
// Its middle line is the error text the failing key reports in FakeSystem, "Access is denied.", so
// the box carries the system's own message.
const std::string failedText =
    "Could not register the add-in with PowerPoint.\n\nWindows reported:\nAccess is denied.\n\nThis is "
    "usually a workplace policy blocking add-ins.\nSend this message to your IT team.";

// Registry keys under which both values are named BrixomIconLibrary.
const std::string office = "Software\\Microsoft\\Office\\16.0\\WEF\\Developer";
const std::string run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// The reported temporary folder, with a non-ASCII user folder name in UTF-8 and a trailing
// backslash.
const std::string userTemp = "C:\\Users\\Zo\xC3\xAB\\AppData\\Local\\Temp\\";

// The system as registration sees it: every call is recorded in order, the
// registry is a map, and writes to a key can be made to fail.
class FakeSystem final : public System {
 public:
  // One line per call, in call order: "set key = value", "get key", "delete key", "box style:
  // text" or "log line"; value names appear only in the registry map.
  std::vector<std::string> events;
  std::map<std::string, std::string> registry;  // "key|name" -> data
  std::string temp = userTemp;
  // Paths that fileExists reports as present, compared whole and with letter case.
  std::vector<std::string> files;
  std::map<std::string, std::string> failingKeys;  // key -> error text

  // The attempt is recorded before the failure check, so a failed write still shows in events
  // while the registry stays as it was.
  std::expected<void, Failure> setValue(std::string_view key, std::string_view name,
                                        std::string_view value) override {
    events.push_back("set " + std::string(key) + " = " + std::string(value));
    if (auto it = failingKeys.find(std::string(key)); it != failingKeys.end())
      return std::unexpected(Failure{it->second, "", {}});
    registry[std::string(key) + "|" + std::string(name)] = value;
    return {};
  }
  // A missing value reads as "", the same as a stored empty value, which the greeting case with an
  // empty value relies on.
  std::string getValue(std::string_view key, std::string_view name) override {
    events.push_back("get " + std::string(key));
    auto it = registry.find(std::string(key) + "|" + std::string(name));
    return it == registry.end() ? "" : it->second;
  }
  // Erasing a value that is not there does nothing, so uninstalling with nothing registered gives
  // the same events.
  void deleteValue(std::string_view key, std::string_view name) override {
    events.push_back("delete " + std::string(key));
    registry.erase(std::string(key) + "|" + std::string(name));
  }
  // style is recorded as a decimal number, which box() must build the same way.
  void msgBox(std::string_view text, std::uintptr_t style) override {
    events.push_back("box " + std::to_string(style) + ": " + std::string(text));
  }
  std::string tempFolder() override { return temp; }
  bool fileExists(const std::string& path) override {
    return std::find(files.begin(), files.end(), path) != files.end();
  }
  void log(std::string_view line) override { events.push_back("log " + std::string(line)); }
};

// Builds the event that a msgBox call records, so expectations match it character for character.
std::string box(unsigned style, const std::string& text) { return "box " + std::to_string(style) + ": " + text; }

class Registration : public ::testing::Test {
 protected:
  // Resets the arguments after each test, so an uninstall argument set here does not carry into
  // later tests.
  void TearDown() override { setArguments({}); }
};

const std::string home = "C:\\Users\\Zo\xC3\xAB\\Documents\\Brixom Icon Library";
const std::string homeExe = home + "\\Brixom Icon Library.exe";
const std::string homeManifest = home + "\\manifest.xml";
// The expected Run value: the program path in quotes followed by --background.
const std::string homeRun = "\"" + homeExe + "\" --background";

TEST_F(Registration, UninstallComesFirstWhateverElseHolds) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool background;
    std::string baseDir;
    bool registered;
  };
  // A path inside the reported temporary folder.
  const std::string tempDir = userTemp + "Rar$EXa1.2\\Brixom";
  // Any of uninstall, /UNINSTALL, --uninstall or -uninstall counts, and it wins over a background
  // start and over an unsuitable folder.
  const Case cases[] = {
      {"by hand", {"x.exe", "uninstall"}, false, home, true},
      {"with background", {"x.exe", "--background", "/UNINSTALL"}, true, home, true},
      {"nothing registered", {"x.exe", "--uninstall"}, false, home, false},
      // Neither the folder nor the manifest is examined.
      {"from a temporary folder", {"x.exe", "-uninstall"}, false, tempDir, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem sys;
    if (c.registered) {
      sys.registry[office + "|BrixomIconLibrary"] = homeManifest;
      sys.registry[run + "|BrixomIconLibrary"] = homeRun;
    }
    sys.registry[run + "|OneDrive"] = "\"C:\\OneDrive.exe\" /background";
    setArguments(c.args);
    // true: the program stops after uninstalling.
    EXPECT_TRUE(platformSetup(sys, c.baseDir + "\\Brixom Icon Library.exe", c.baseDir, c.background));
    // No value is read and no file is checked: both values are deleted, then the removed box
    // follows, in the background too.
    EXPECT_EQ(sys.events, (std::vector<std::string>{"delete " + office, "delete " + run, box(0x40, removedText)}));
    // Another program's Run value survives; only the BrixomIconLibrary values go.
    EXPECT_EQ(sys.registry, (std::map<std::string, std::string>{{run + "|OneDrive", "\"C:\\OneDrive.exe\" /background"}}));
  }
}

TEST_F(Registration, RefusesUnsuitableFoldersOnlyWhenStartedByHand) {
  struct Case {
    const char* name;
    std::string baseDir;
    bool manifest;
    bool background;
    std::vector<std::string> refusal;  // empty: registers
  };
  const std::string tempDir = userTemp + "Rar$EXa1.2\\Brixom";
  // A browser cache folder, caught by its INetCache component.
  const std::string cacheDir = "C:\\Users\\Zo\xC3\xAB\\AppData\\Local\\Microsoft\\Windows\\INetCache\\IE\\X1\\Brixom";
  const Case cases[] = {
      {"inside the temporary folder", tempDir, true, false,
       {box(0x30, tempText + tempDir), "log refused to install from temp location: " + tempDir}},
      {"browser cache", cacheDir, true, false,
       {box(0x30, tempText + cacheDir), "log refused to install from temp location: " + cacheDir}},
      // The temporary folder is tested before the manifest.
      {"temporary and without manifest", tempDir, false, false,
       {box(0x30, tempText + tempDir), "log refused to install from temp location: " + tempDir}},
      {"without manifest", home, false, false,
       {box(0x10, missingText + home), "log manifest.xml missing in " + home}},
      {"temporary, in background", tempDir, true, true, {}},
      {"without manifest, in background", home, false, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem sys;
    const std::string manifest = c.baseDir + "\\manifest.xml";
    if (c.manifest) sys.files.push_back(manifest);
    // A stale Office value that a refused run must leave alone, checked by the registry size
    // below.
    sys.registry[office + "|BrixomIconLibrary"] = "D:\\Old\\manifest.xml";
    // A refusal returns true so the program stops; a run that registers returns false.
    bool ends = platformSetup(sys, c.baseDir + "\\Brixom Icon Library.exe", c.baseDir, c.background);
    if (!c.refusal.empty()) {
      EXPECT_TRUE(ends);
      // No registry value read or written: earlier values stay.
      EXPECT_EQ(sys.events, c.refusal);
      EXPECT_EQ(sys.registry.size(), 1u);
    } else {
      EXPECT_FALSE(ends);
      // In the background the manifest path is written even where no manifest exists or the folder
      // is temporary, and no box appears.
      EXPECT_EQ(sys.events, (std::vector<std::string>{
                                "get " + office, "set " + office + " = " + manifest,
                                "set " + run + " = \"" + c.baseDir + "\\Brixom Icon Library.exe\" --background"}));
    }
  }
}

TEST_F(Registration, WritesBothValuesEveryRunAndGreetsOnlyAFirstInstallationByHand) {
  struct Case {
    const char* name;
    std::optional<std::string> officeBefore;
    bool background;
    bool greets;
  };
  // greets is true only by hand, and only when the old Office value is absent, empty or names
  // another manifest path.
  const Case cases[] = {
      {"first installation", std::nullopt, false, true},
      {"empty value", "", false, true},
      {"registered from another folder", "C:\\Users\\Zo\xC3\xAB\\Desktop\\Old\\manifest.xml", false, true},
      {"second start by hand", homeManifest, false, false},
      // Simple case folding: the letter case of the old value does not count.
      {"registered in other letter case", "c:\\USERS\\ZO\xC3\x8B\\documents\\BRIXOM ICON LIBRARY\\Manifest.XML", false,
       false},
      {"first installation in background", std::nullopt, true, false},
      {"background, registered", homeManifest, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem sys;
    sys.files.push_back(homeManifest);
    if (c.officeBefore) sys.registry[office + "|BrixomIconLibrary"] = *c.officeBefore;
    // Registering never stops the program, whether it greets or not.
    EXPECT_FALSE(platformSetup(sys, homeExe, home, c.background));
    std::vector<std::string> want = {"get " + office, "set " + office + " = " + homeManifest,
                                     "set " + run + " = " + homeRun};
    if (c.greets) want.push_back(box(0x40, installedText));
    EXPECT_EQ(sys.events, want);
    // Rewritten in the manifest path's own letter case.
    EXPECT_EQ(sys.registry[office + "|BrixomIconLibrary"], homeManifest);
    EXPECT_EQ(sys.registry[run + "|BrixomIconLibrary"], homeRun);
  }
}

TEST_F(Registration, ManifestAndRunCommandFollowTheFolder) {
  struct Case {
    std::string baseDir, exePath, manifest, runData;
  };
  // A base ending in a backslash gets no second one, and network share paths and non-ASCII paths
  // pass through byte for byte.
  const Case cases[] = {
      {"D:\\", "D:\\Brixom Icon Library.exe", "D:\\manifest.xml", "\"D:\\Brixom Icon Library.exe\" --background"},
      {"\\\\server\\share\\Icons", "\\\\server\\share\\Icons\\Brixom Icon Library.exe",
       "\\\\server\\share\\Icons\\manifest.xml", "\"\\\\server\\share\\Icons\\Brixom Icon Library.exe\" --background"},
      {"C:\\\xE3\x83\xA6\xE3\x83\xBC\xE3\x82\xB6\xE3\x83\xBC\\\xE3\x82\xA2\xE3\x82\xA4\xE3\x82\xB3\xE3\x83\xB3",
       "C:\\\xE3\x83\xA6\xE3\x83\xBC\xE3\x82\xB6\xE3\x83\xBC\\\xE3\x82\xA2\xE3\x82\xA4\xE3\x82\xB3\xE3\x83\xB3\\b.exe",
       "C:\\\xE3\x83\xA6\xE3\x83\xBC\xE3\x82\xB6\xE3\x83\xBC\\\xE3\x82\xA2\xE3\x82\xA4\xE3\x82\xB3\xE3\x83\xB3\\manifest.xml",
       "\"C:\\\xE3\x83\xA6\xE3\x83\xBC\xE3\x82\xB6\xE3\x83\xBC\\\xE3\x82\xA2\xE3\x82\xA4\xE3\x82\xB3\xE3\x83\xB3\\b.exe\" "
       "--background"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.baseDir);
    // manifestPathIn gives the same path that registration writes into the Office value.
    EXPECT_EQ(manifestPathIn(c.baseDir), c.manifest);
    FakeSystem sys;
    sys.files.push_back(c.manifest);
    EXPECT_FALSE(platformSetup(sys, c.exePath, c.baseDir, false));
    EXPECT_EQ(sys.registry[office + "|BrixomIconLibrary"], c.manifest);
    EXPECT_EQ(sys.registry[run + "|BrixomIconLibrary"], c.runData);
  }
}

TEST_F(Registration, FailedWritesOfTheTwoValues) {
  struct Case {
    const char* name;
    std::string failingKey;
    bool background;
    bool ends;
    std::vector<std::string> after;  // events after the Office value's read and write
  };
  // Log lines name the full key and put the error text after "failed: ".
  const std::string officeLog = "log registry " + office + " failed: Access is denied.";
  const std::string runLog = "log registry " + run + " failed: Access is denied.";
  const Case cases[] = {
      // The log line comes before the box; the Run value is left alone.
      {"Office value, by hand", office, false, true, {officeLog, box(0x10, failedText)}},
      {"Office value, in background", office, true, true, {officeLog}},
      // Registration counts as done: the greeting still shows, serving goes on.
      {"Run value, by hand", run, false, false, {"set " + run + " = " + homeRun, runLog, box(0x40, installedText)}},
      {"Run value, in background", run, true, false, {"set " + run + " = " + homeRun, runLog}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem sys;
    sys.files.push_back(homeManifest);
    sys.failingKeys[c.failingKey] = "Access is denied.";
    // Only a failed Office write stops the program; a failed Run write still counts as installed.
    EXPECT_EQ(platformSetup(sys, homeExe, home, c.background), c.ends);
    std::vector<std::string> want = {"get " + office, "set " + office + " = " + homeManifest};
    // after is appended to the common start, since every case reads and writes the Office value
    // first.
    want.insert(want.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(sys.events, want);
  }
}

// notifyAlreadyRunning does nothing else: no registry access and no log, just one box with style
// 0x40.
TEST_F(Registration, AlreadyRunningIsOneInformationBox) {
  FakeSystem sys;
  notifyAlreadyRunning(sys);
  EXPECT_EQ(sys.events, std::vector<std::string>{box(0x40, runningText)});
}

// A folder counts as temporary when it is the reported temporary folder or lies under it, or when
// AppData\Local\Temp, Windows\Temp or a lone INetCache appears as whole components at any depth.
// Matching ignores letter case, non-ASCII letters included, and works on whole components only, so
// Temp2 or InetCacheOld do not match.
TEST(InTempLocation, MarkersMatchWholePathComponentsInAnyLetterCase) {
  struct Case {
    std::string folder;
    std::string temp;
    bool want;
  };
  const std::string zoe = "C:\\Users\\Zo\xC3\xAB";
  const Case cases[] = {
      {zoe + "\\AppData\\Local\\Temp\\Rar$EXa0.1\\Brixom", userTemp, true},
      {zoe + "\\AppData\\Local\\Temp", userTemp, true},  // the temporary folder itself
      {zoe + "\\AppData\\Local\\Temp2\\Brixom", userTemp, false},
      {zoe + "\\AppData\\Local\\Temp2", userTemp, false},
      {zoe + "\\Documents\\Brixom Icon Library", userTemp, false},
      // A temporary folder elsewhere, as the system reports it, with or
      // without its backslash; non-ASCII letters lower-cased too.
      {"D:\\\xC3\x9C" "BER\\Scratch\\Icons", "d:\\\xC3\xBC" "ber\\scratch\\", true},
      {"D:\\\xC3\x9C" "BER\\Scratch", "D:\\\xC3\x9C" "ber\\Scratch", true},
      {"D:\\\xC3\x9C" "BER\\Scratch2\\Icons", "D:\\\xC3\x9C" "ber\\Scratch\\", false},
      // The fixed markers work without any reported folder.
      {"c:\\users\\x\\APPDATA\\local\\TEMP\\y", "", true},
      {"C:\\Windows\\Temp\\Brixom", "", true},
      {"C:\\WINDOWS\\TEMP", "", true},
      {"C:\\Windows\\Temporary\\Brixom", "", false},
      {"C:\\Windows\\System32\\Temp", "", false},  // Windows not directly before Temp
      {"C:\\Apps\\Windows\\Temp\\x", "", true},     // at any depth
      {zoe + "\\AppData\\Local\\Microsoft\\Windows\\INetCache\\IE\\X1\\Brixom", "", true},
      {"E:\\inetcache", "", true},
      {"E:\\InetCacheOld\\Brixom", "", false},
      {"E:\\My INetCache\\Brixom", "", false},
      {"C:\\\xE3\x83\xA6\xE3\x83\xBC\xE3\x82\xB6\xE3\x83\xBC\\\xE3\x82\xA2\xE3\x82\xA4\xE3\x82\xB3\xE3\x83\xB3", userTemp,
       false},
  };
  // A failure message shows both the folder and the reported temporary folder.
  for (const auto& c : cases) {
    EXPECT_EQ(inTempLocation(c.folder, c.temp), c.want) << c.folder << " with " << c.temp;
  }
}

}  // namespace
}  // namespace brixom::setup
