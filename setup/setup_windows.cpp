// The platform hooks on Windows, and the real system under registration.
#include <optional>
#include <vector>

#include "setup/registry.hpp"  // windows.h first, lean

#include <shellapi.h>

#include "core/files.hpp"
#include "core/log.hpp"
#include "setup/message_box.hpp"
#include "setup/platform.hpp"
#include "setup/registration.hpp"

namespace brixom::setup {

namespace {

// GetTempPath2W arrived with Windows 11 and is missing from older systems
// (and from Wine): looked up at run time.
std::string userTempFolder() {
  using GetTempPathFn = DWORD(WINAPI*)(DWORD, LPWSTR);
  // Resolved on the first call and kept: the kernel32 address of GetTempPath2W when it exists,
  // otherwise the directly linked GetTempPathW.
  static const GetTempPathFn getTempPath = [] {
    GetTempPathFn fn = nullptr;
    if (HMODULE kernel = GetModuleHandleW(L"kernel32.dll"))
      fn = reinterpret_cast<GetTempPathFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "GetTempPath2W")));
    return fn ? fn : &GetTempPathW;
  }();
  wchar_t buf[MAX_PATH + 1];
  DWORD n = getTempPath(MAX_PATH + 1, buf);
  // 0 means failure, and a count above MAX_PATH is the size the path would need; both give the
  // empty text that registration treats as having no temp folder.
  if (n == 0 || n > MAX_PATH) return "";
  return files::fromWide(std::wstring_view(buf, n));
}

// Every registry call goes to HKEY_CURRENT_USER, as System requires keys relative to the current
// user's hive.
class WindowsSystem final : public System {
 public:
  std::expected<void, Failure> setValue(std::string_view keyPath, std::string_view name,
                                        std::string_view value) override {
    return setup::setValue(HKEY_CURRENT_USER, keyPath, name, value);
  }
  std::string getValue(std::string_view keyPath, std::string_view name) override {
    return setup::getValue(HKEY_CURRENT_USER, keyPath, name);
  }
  void deleteValue(std::string_view keyPath, std::string_view name) override {
    setup::deleteValue(HKEY_CURRENT_USER, keyPath, name);
  }
  void msgBox(std::string_view text, std::uintptr_t style) override { setup::msgBox(text, style); }
  std::string tempFolder() override { return userTempFolder(); }
  bool fileExists(const std::string& path) override {
    return GetFileAttributesW(files::toWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  void log(std::string_view line) override { log::writeLine(line); }
};

// The type that the registry records for a file name extension
// (HKEY_CLASSES_ROOT\.ext, value "Content Type").
std::optional<std::string> registryContentType(std::string_view ext) {
  std::string type = setup::getValue(HKEY_CLASSES_ROOT, ext, "Content Type");
  // getValue returns "" for a missing value and for any failure alike, so an empty type also
  // counts as none.
  if (type.empty()) return std::nullopt;
  return type;
}

}  // namespace

std::vector<std::string> commandLine(int argc, char** argv) {
  int n = 0;
  // The wide command line keeps arguments outside the ANSI code page intact; if splitting it
  // fails, the narrow argv is used as given.
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
  if (!wide) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) args.push_back(files::fromWide(wide[i]));
  // CommandLineToArgvW returns one block for LocalFree, released only after every argument was
  // converted.
  LocalFree(wide);
  return args;
}

std::expected<std::string, Failure> executablePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::unexpected(lastSystemFailure("GetModuleFileName", ""));
    // GetModuleFileNameW returns the full buffer size when it truncates, so only a smaller count
    // means the path fit; otherwise the buffer doubles: 260, 520, 1040 and so on.
    if (n < buf.size()) {
      buf.resize(n);
      return files::fromWide(buf);
    }
    // Truncated: the path is longer than the buffer.
    buf.resize(buf.size() * 2);
  }
}

std::expected<std::string, Failure> resolveLinks(const std::string& path) {
  // FILE_FLAG_BACKUP_SEMANTICS lets folders be opened as well; only attributes are asked for, with
  // full sharing, so other users of the file are not blocked.
  HANDLE h = CreateFileW(files::toWide(path).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(lastSystemFailure("open", path));
  std::wstring buf(MAX_PATH, L'\0');
  DWORD n;
  for (;;) {
    n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // On success n leaves out the NUL and is below the buffer size; when the buffer is too small,
    // n is the size needed, and the loop grows the buffer and tries again.
    if (n == 0 || n < buf.size()) break;
    buf.resize(n);  // n counts the terminating NUL here
  }
  if (n == 0) {
    // The failure is taken before CloseHandle, so the close cannot replace its error code.
    Failure f = lastSystemFailure("GetFinalPathNameByHandle", path);
    CloseHandle(h);
    return std::unexpected(f);
  }
  CloseHandle(h);
  buf.resize(n);
  // "\\?\C:\x" is "C:\x"; "\\?\UNC\server\share\x" is "\\server\share\x".
  std::wstring_view out = buf;
  // The UNC prefix is tested first because it also starts with the shorter one; 8 and 4 are the
  // lengths of the two prefixes.
  if (out.starts_with(L"\\\\?\\UNC\\")) return "\\\\" + files::fromWide(out.substr(8));
  if (out.starts_with(L"\\\\?\\")) return files::fromWide(out.substr(4));
  return files::fromWide(out);
}

bool platformSetup(const std::string& exePath, const std::string& baseDir, bool background) {
  // Each hook builds its own WindowsSystem, which holds no state, and passes it to the portable
  // logic.
  WindowsSystem sys;
  return setup::platformSetup(sys, exePath, baseDir, background);
}

void notifyAlreadyRunning() {
  WindowsSystem sys;
  setup::notifyAlreadyRunning(sys);
}

ContentTypeLookup contentTypeLookup() { return &registryContentType; }

}  // namespace brixom::setup
