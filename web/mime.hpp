#pragma once
// Content types by file name extension: the system's own record first (on
// Windows, the registry), then the built-in table.
#include <optional>
#include <string>
#include <string_view>

namespace brixom::web::mime {

// The extension of a file name: from its last "." to the end (".png"), or
// empty when the name holds no ".".
std::string_view extensionOf(std::string_view name);

// The content type for an extension with its dot (".png"), or nullopt when
// neither the system nor the built-in table knows it. Looked up as written,
// then in ASCII lower case.
std::optional<std::string> typeByExtension(std::string_view ext);

// The built-in table alone.
std::optional<std::string_view> builtinType(std::string_view ext);

// A function that asks the system which type it records for an extension
// (with its dot). Set once at start-up, before serving begins; null (the
// default) means the system is not asked.
using SystemTypeLookup = std::optional<std::string> (*)(std::string_view ext);
void setSystemTypeLookup(SystemTypeLookup lookup);

}  // namespace brixom::web::mime
