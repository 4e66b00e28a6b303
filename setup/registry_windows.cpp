#include "setup/registry.hpp"

#include <algorithm>
#include <vector>

#include "core/files.hpp"

namespace brixom::setup {

namespace {

// A text bound for Windows: UTF-16 with its terminating NUL, or nothing when
// it holds a NUL of its own (Windows would read it shorter than it is).
bool widen(std::string_view utf8, std::wstring& out) {
  if (utf8.find('\0') != std::string_view::npos) return false;
  out = files::toWide(utf8);
  return true;
}

Failure invalidArgument() { return Failure{"invalid argument", "", {}}; }

Failure windowsFailure(LSTATUS status) {
  return Failure{"", "", std::error_code(static_cast<int>(status), std::system_category())};
}

// Closes the key when it goes out of scope.
class Key {
 public:
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() {
    if (handle_) RegCloseKey(handle_);
  }
  HKEY* out() { return &handle_; }
  HKEY get() const { return handle_; }

 private:
  HKEY handle_ = nullptr;
};

}  // namespace

std::expected<void, Failure> setValue(HKEY root, std::string_view keyPath, std::string_view name,
                                      std::string_view value) {
  std::wstring wKey, wName, wValue;
  if (!widen(keyPath, wKey) || !widen(name, wName) || !widen(value, wValue))
    return std::unexpected(invalidArgument());
  Key key;
  LSTATUS status = RegCreateKeyExW(root, wKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.out(), nullptr);
  if (status != ERROR_SUCCESS) return std::unexpected(windowsFailure(status));
  // The stored size counts the terminating NUL.
  const auto bytes = static_cast<DWORD>((wValue.size() + 1) * sizeof(wchar_t));
  status = RegSetValueExW(key.get(), wName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(wValue.c_str()), bytes);
  if (status != ERROR_SUCCESS) return std::unexpected(windowsFailure(status));
  return {};
}

std::string getValue(HKEY root, std::string_view keyPath, std::string_view name) {
  std::wstring wKey, wName;
  if (!widen(keyPath, wKey) || !widen(name, wName)) return "";
  Key key;
  if (RegOpenKeyExW(root, wKey.c_str(), 0, KEY_QUERY_VALUE, key.out()) != ERROR_SUCCESS) return "";
  // The value may grow between the size query and the read: ask again until
  // it fits.
  std::vector<wchar_t> data(128);
  DWORD type = 0;
  LSTATUS status;
  DWORD bytes;
  for (;;) {
    bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    status = RegQueryValueExW(key.get(), wName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &bytes);
    if (status != ERROR_MORE_DATA) break;
    data.resize(std::max<std::size_t>(data.size() * 2, bytes / sizeof(wchar_t) + 1));
  }
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return "";
  std::wstring_view text(data.data(), bytes / sizeof(wchar_t));
  if (auto nul = text.find(L'\0'); nul != std::wstring_view::npos) text = text.substr(0, nul);
  return files::fromWide(text);
}

void deleteValue(HKEY root, std::string_view keyPath, std::string_view name) {
  std::wstring wKey, wName;
  if (!widen(keyPath, wKey) || !widen(name, wName)) return;
  Key key;
  if (RegOpenKeyExW(root, wKey.c_str(), 0, KEY_SET_VALUE, key.out()) != ERROR_SUCCESS) return;
  RegDeleteValueW(key.get(), wName.c_str());
}

}  // namespace brixom::setup
