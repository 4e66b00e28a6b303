/*
 * Checks the registry helpers setValue, getValue and deleteValue against the real current-user
 * hive. The fixture gives each test process its own key tree and deletes it after every test.
 * putRaw, readRaw and keyExists call Win32 directly, so a test can check the stored bytes of a
 * write byte for byte and can plant values in forms the helpers would never write. The tests cover
 * round trips, which value types get read, deletion, texts holding NUL and how a Windows failure
 * is reported.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/files.hpp"
#include "setup/registry.hpp"

namespace brixom::setup {
namespace {

using namespace std::string_literals;

// Every test works below a key of its own in the current user's hive, which
// goes again with everything below it.
class Registry : public ::testing::Test {
 protected:
  // The process id keeps test programs that run at the same time on one machine from sharing a
  // tree.
  const std::string root = "Software\\BrixomIconLibraryTest\\" + std::to_string(GetCurrentProcessId());
  // This key sits two levels below root, so a write to it has to create keys on the way, and
  // TearDown still removes them all by deleting root.
  const std::string key = root + "\\Nested\\Deeper";

  // The result is ignored, so a test that never created root still tears down without fault.
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, files::toWide(root).c_str()); }

  // Stores raw data of any type, bypassing setValue.
  void putRaw(const std::string& name, DWORD type, const void* data, DWORD bytes) {
    HKEY k;
    // ASSERT_EQ in this void helper returns only from putRaw; the calling test goes on with the
    // failure recorded.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, files::toWide(key).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k,
                              nullptr),
              ERROR_SUCCESS);
    // The byte count is passed as given, so a test can store string data with no terminator, with
    // an inner NUL or of zero length.
    ASSERT_EQ(RegSetValueExW(k, files::toWide(name).c_str(), 0, type, static_cast<const BYTE*>(data), bytes),
              ERROR_SUCCESS);
    RegCloseKey(k);
  }

  struct Raw {
    LSTATUS status;
    DWORD type;
    std::vector<BYTE> data;
  };
  Raw readRaw(const std::string& name) {
    // 1 << 20 bytes (1 MiB) is room for every value these tests store, the largest being the 70
    // 000-character one.
    Raw r{ERROR_SUCCESS, 0, std::vector<BYTE>(1 << 20)};
    DWORD bytes = static_cast<DWORD>(r.data.size());
    // RRF_RT_ANY accepts every value type and RRF_NOEXPAND leaves REG_EXPAND_SZ text as stored;
    // bytes comes back as the size of the data.
    r.status = RegGetValueW(HKEY_CURRENT_USER, files::toWide(key).c_str(), files::toWide(name).c_str(),
                            RRF_RT_ANY | RRF_NOEXPAND, &r.type, r.data.data(), &bytes);
    // On failure the data is emptied, so callers look at status alone.
    r.data.resize(r.status == ERROR_SUCCESS ? bytes : 0);
    return r;
  }

  bool keyExists(const std::string& path) {
    HKEY k;
    // Any failure to open counts as absent, not only a missing key.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, files::toWide(path).c_str(), 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS)
      return false;
    RegCloseKey(k);
    return true;
  }
};

TEST_F(Registry, StringValuesRoundTripAsNulTerminatedRegSz) {
  const std::string values[] = {
      "",
      "C:\\Users\\Zo\xC3\xAB\\Icons\\manifest.xml",
      "\"C:\\\xE3\x83\xA6\xE3\x83\xBC\xE3\x82\xB6\xE3\x83\xBC\\Brixom Icon Library.exe\" --background",
      "\xF0\x9F\x98\x80 outside the BMP",
      std::string(70000, 'x') + "\xC3\xAB",  // far beyond any first guess at the size
  };
  // Root must not exist yet, so the first setValue has to create every level itself.
  ASSERT_FALSE(keyExists(root));
  for (const auto& v : values) {
    // Only the first 60 characters label a failure, so the long value doesn't flood the output.
    SCOPED_TRACE(v.substr(0, 60));
    // The key and both keys above it are created on the way.
    ASSERT_TRUE(setValue(HKEY_CURRENT_USER, key, "BrixomIconLibrary", v).has_value());
    EXPECT_EQ(getValue(HKEY_CURRENT_USER, key, "BrixomIconLibrary"), v);

    Raw raw = readRaw("BrixomIconLibrary");
    ASSERT_EQ(raw.status, ERROR_SUCCESS);
    EXPECT_EQ(raw.type, static_cast<DWORD>(REG_SZ));
    std::wstring wide = files::toWide(v);
    // REG_SZ holds two bytes per UTF-16 unit plus a two-byte terminator, so the empty value is
    // stored as exactly 2 bytes.
    ASSERT_EQ(raw.data.size(), wide.size() * 2 + 2);
    // Comparing the full stored size covers the terminator as well, since c_str() ends in a NUL.
    EXPECT_EQ(std::memcmp(raw.data.data(), wide.c_str(), raw.data.size()), 0);
  }
}

TEST_F(Registry, ReadsStringTypesOnlyAndUpToTheFirstNul) {
  const std::wstring expand = L"%TEMP%\\icons";
  // The size counts the closing NUL: 12 characters give 26 bytes.
  putRaw("expand", REG_EXPAND_SZ, expand.c_str(), static_cast<DWORD>((expand.size() + 1) * 2));
  const DWORD number = 42;
  putRaw("number", REG_DWORD, &number, sizeof number);
  const wchar_t noNul[] = {L'a', L'b', L'c'};
  // Three characters in 6 bytes, with no terminator.
  putRaw("noNul", REG_SZ, noNul, sizeof noNul);
  const wchar_t inner[] = L"ab\0cd";
  // The array holds a, b, NUL, c, d and the closing NUL, 12 bytes in all; getValue must stop at
  // the first NUL.
  putRaw("inner", REG_SZ, inner, sizeof inner);
  putRaw("empty", REG_SZ, L"", 0);
  const std::wstring longExpand = std::wstring(5000, L'y') + L"%PATH%";
  // 5006 characters, or 10014 bytes with the terminator.
  putRaw("longExpand", REG_EXPAND_SZ, longExpand.c_str(), static_cast<DWORD>((longExpand.size() + 1) * 2));

  struct Case {
    std::string keyPath, name, want;
  };
  // Non-string types, missing values and missing keys all read as empty, the same as a stored
  // empty string.
  const Case cases[] = {
      {key, "expand", "%TEMP%\\icons"},  // not expanded
      {key, "longExpand", std::string(5000, 'y') + "%PATH%"},
      {key, "number", ""},
      {key, "noNul", "abc"},
      {key, "inner", "ab"},
      {key, "empty", ""},
      {key, "missing", ""},
      {root + "\\Missing", "expand", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(getValue(HKEY_CURRENT_USER, c.keyPath, c.name), c.want) << c.keyPath << " " << c.name;
  }
}

TEST_F(Registry, DeleteRemovesTheValueAndKeepsTheKey) {
  ASSERT_TRUE(setValue(HKEY_CURRENT_USER, key, "a", "1").has_value());
  ASSERT_TRUE(setValue(HKEY_CURRENT_USER, key, "b", "2").has_value());
  deleteValue(HKEY_CURRENT_USER, key, "a");
  // RegGetValueW reports the removed value as not found.
  EXPECT_EQ(readRaw("a").status, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(getValue(HKEY_CURRENT_USER, key, "b"), "2");

  // Missing values and keys are no trouble.
  deleteValue(HKEY_CURRENT_USER, key, "a");
  // Deleting under a missing key must not create that key.
  deleteValue(HKEY_CURRENT_USER, root + "\\Missing", "a");
  EXPECT_FALSE(keyExists(root + "\\Missing"));

  deleteValue(HKEY_CURRENT_USER, key, "b");
  EXPECT_EQ(readRaw("b").status, ERROR_FILE_NOT_FOUND);
  // Removing the last value leaves the key in place.
  EXPECT_TRUE(keyExists(key));
}

TEST_F(Registry, TextsHoldingNulNeverReachWindows) {
  ASSERT_TRUE(setValue(HKEY_CURRENT_USER, key, "a", "kept").has_value());
  struct Case {
    std::string keyPath, name, value;
  };
  // Cut at their NUL, each would name or change something that exists.
  const Case cases[] = {
      {key + "\0x"s, "a", "new"},
      {key, "a\0b"s, "new"},
      {key, "a", "new\0tail"s},
  };
  for (const auto& c : cases) {
    auto r = setValue(HKEY_CURRENT_USER, c.keyPath, c.name, c.value);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(), "invalid argument");
  }
  // Delete and read with the same texts must neither remove nor return the value named by the part
  // before the NUL.
  deleteValue(HKEY_CURRENT_USER, key + "\0x"s, "a");
  deleteValue(HKEY_CURRENT_USER, key, "a\0b"s);
  EXPECT_EQ(getValue(HKEY_CURRENT_USER, key + "\0x"s, "a"), "");
  EXPECT_EQ(getValue(HKEY_CURRENT_USER, key, "a\0b"s), "");
  // The value survives every rejected call.
  EXPECT_EQ(getValue(HKEY_CURRENT_USER, key, "a"), "kept");
}

TEST_F(Registry, FailedWriteCarriesTheWindowsErrorText) {
  // A key below a volatile one cannot be made non-volatile.
  HKEY k;
  // REG_OPTION_VOLATILE makes root\Volatile volatile; TearDown removes it with the rest of root.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, files::toWide(root + "\\Volatile").c_str(), 0, nullptr,
                            REG_OPTION_VOLATILE, KEY_SET_VALUE, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(k);
  // setValue has to create the key Below under it, which Windows refuses as a non-volatile child.
  auto r = setValue(HKEY_CURRENT_USER, root + "\\Volatile\\Below", "a", "1");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().code.value(), ERROR_CHILD_MUST_BE_VOLATILE);
  // The error text matches the one that windowsErrorText gives for the same code.
  EXPECT_EQ(r.error().text(), windowsErrorText(ERROR_CHILD_MUST_BE_VOLATILE));
}

}  // namespace
}  // namespace brixom::setup
