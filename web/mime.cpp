/*
 * Maps file name extensions to content types. typeByExtension first asks the lookup function
 * installed by setSystemTypeLookup, with its answer adjusted in systemType, and then the fixed
 * table. It repeats both with the extension in ASCII lower case when lowering changes it. The
 * installed function sits in an atomic pointer, stored with release and loaded with acquire.
 */
#include "web/mime.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>

namespace brixom::web::mime {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 64> builtinTypes{{
    // The kinds of file that the program folder holds.
    {".html", "text/html; charset=utf-8"},
    {".htm", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".xml", "text/xml; charset=utf-8"},
    {".pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {".ico", "image/vnd.microsoft.icon"},
    {".txt", "text/plain; charset=utf-8"},
    {".exe", "application/octet-stream"},
    // Web and text.
    {".csv", "text/csv; charset=utf-8"},
    {".md", "text/markdown; charset=utf-8"},
    {".map", "application/json"},
    {".wasm", "application/wasm"},
    {".webmanifest", "application/manifest+json"},
    {".xhtml", "application/xhtml+xml"},
    {".pdf", "application/pdf"},
    {".rtf", "application/rtf"},
    // Images.
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".avif", "image/avif"},
    {".bmp", "image/bmp"},
    {".tif", "image/tiff"},
    {".tiff", "image/tiff"},
    {".apng", "image/apng"},
    {".emf", "image/emf"},
    {".wmf", "image/wmf"},
    // Audio.
    {".mp3", "audio/mpeg"},
    {".wav", "audio/wav"},
    {".ogg", "audio/ogg"},
    {".oga", "audio/ogg"},
    {".m4a", "audio/mp4"},
    {".aac", "audio/aac"},
    {".flac", "audio/flac"},
    {".opus", "audio/ogg"},
    {".mid", "audio/midi"},
    // Video.
    {".mp4", "video/mp4"},
    {".m4v", "video/mp4"},
    {".webm", "video/webm"},
    {".ogv", "video/ogg"},
    {".mov", "video/quicktime"},
    {".avi", "video/x-msvideo"},
    {".mpeg", "video/mpeg"},
    // Fonts.
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".ttf", "font/ttf"},
    {".otf", "font/otf"},
    {".eot", "application/vnd.ms-fontobject"},
    // Office documents.
    {".doc", "application/msword"},
    {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {".xls", "application/vnd.ms-excel"},
    {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {".ppt", "application/vnd.ms-powerpoint"},
    {".potx", "application/vnd.openxmlformats-officedocument.presentationml.template"},
    {".ppsx", "application/vnd.openxmlformats-officedocument.presentationml.slideshow"},
    // Archives.
    {".zip", "application/zip"},
    {".gz", "application/gzip"},
    {".7z", "application/x-7z-compressed"},
    {".tar", "application/x-tar"},
}};

// Null until setSystemTypeLookup stores a function. While it is null, systemType returns nullopt
// and only the built-in table answers.
std::atomic<SystemTypeLookup> systemLookup{nullptr};

std::string lowerASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return out;
}

bool startsWithIgnoreCase(std::string_view s, std::string_view prefix) {
  // Only the first prefix.size() bytes are lowered, so `prefix` must already be lower case to
  // match.
  return s.size() >= prefix.size() && lowerASCII(s.substr(0, prefix.size())) == prefix;
}

// What the system records for `ext`, as this server uses it: a text type
// without a charset gets "charset=utf-8"; a plain-text type for .js (a
// common leftover of editors in the registry) is not taken.
std::optional<std::string> systemType(std::string_view ext) {
  SystemTypeLookup lookup = systemLookup.load(std::memory_order_acquire);
  if (!lookup) return std::nullopt;
  std::optional<std::string> type = lookup(ext);
  if (!type || type->empty()) return std::nullopt;
  // The extension is lowered before the comparison, so ".JS" is caught as well as ".js".
  if (lowerASCII(ext) == ".js" && startsWithIgnoreCase(*type, "text/plain")) return std::nullopt;
  // The charset test lowers the whole type, so "text/css; Charset=x" is left as it is. A bare
  // "text/css" becomes "text/css; charset=utf-8".
  if (startsWithIgnoreCase(*type, "text/") && lowerASCII(*type).find("charset=") == std::string::npos)
    *type += "; charset=utf-8";
  return type;
}

}  // namespace

std::string_view extensionOf(std::string_view name) {
  // Scans backward from the end and stops at the first "/", so a dot in a folder name does not
  // count. "a.d/file" gives empty, and "x.tar.gz" gives ".gz".
  for (std::size_t i = name.size(); i > 0; --i) {
    if (name[i - 1] == '/') break;
    if (name[i - 1] == '.') return name.substr(i - 1);
  }
  return {};
}

std::optional<std::string_view> builtinType(std::string_view ext) {
  // A linear scan over the rows with exact, case-sensitive comparison, so ".PNG" finds nothing
  // here.
  auto it = std::find_if(builtinTypes.begin(), builtinTypes.end(), [&](const auto& row) { return row.first == ext; });
  if (it == builtinTypes.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> typeByExtension(std::string_view ext) {
  // An empty extension, which extensionOf gives for a name without a dot, has no type.
  if (ext.empty()) return std::nullopt;
  if (auto t = systemType(ext)) return t;
  if (auto t = builtinType(ext)) return std::string(*t);
  const std::string lower = lowerASCII(ext);
  // If lowering changed nothing, a second round would repeat the first, so it is skipped. For
  // example, ".Png" misses both lookups as written, then ".png" gives "image/png".
  if (lower == ext) return std::nullopt;
  if (auto t = systemType(lower)) return t;
  if (auto t = builtinType(lower)) return std::string(*t);
  return std::nullopt;
}

void setSystemTypeLookup(SystemTypeLookup lookup) { systemLookup.store(lookup, std::memory_order_release); }

}  // namespace brixom::web::mime
