#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace brixom::web {

// Decodes %XX escapes ("+" stays "+"); nullopt for a malformed escape.
std::optional<std::string> percentDecode(std::string_view s);

// Cleans a URL path: a "/" in front, no "." elements, each ".." removes the
// element before it (never above the root), runs of "/" collapsed, a final
// "/" kept when the path had one and is not just "/".
std::string cleanURLPath(std::string_view path);

// Escapes a file name for use as a relative URL path ("a b" -> "a%20b";
// "?" "#" "%" and controls escaped, "/" kept).
std::string escapeURLPath(std::string_view name);

// Escapes & < > " ' for HTML text.
std::string escapeHTML(std::string_view text);

}  // namespace brixom::web
