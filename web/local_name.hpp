#pragma once
// Which URL path names may be opened as files under the static root.
#include <string_view>

namespace brixom::web {

enum class NameRules { posix, windows };

#ifdef _WIN32
inline constexpr NameRules nativeNameRules = NameRules::windows;
#else
inline constexpr NameRules nativeNameRules = NameRules::posix;
#endif

// True when `name` is a plain relative name: "." for the root itself, else
// elements separated by "/", none of them empty, "." or "..", and no NUL
// byte. Under Windows rules, moreover, no element is a reserved device name
// ("NUL", "com1.txt", "Con ") and none holds a colon, a backslash or another
// character that Windows does not allow in a file name.
bool isPlainRelativeName(std::string_view name, NameRules rules = nativeNameRules);

// A device name of Windows, in any letter case and with anything after a
// dot ("CON", "nul.txt", "LPT1.tar.gz", "CONIN$").
bool isReservedWindowsName(std::string_view element);

}  // namespace brixom::web
