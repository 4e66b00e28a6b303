/*
 * Path and text helpers. percentDecode refuses malformed escapes. cleanURLPath resolves "." and
 * ".." without rising above the root. escapeURLPath escapes a name for use in a link, and
 * escapeHTML escapes text for HTML.
 */
#include "web/url.hpp"

#include <vector>

namespace brixom::web {

namespace {
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::optional<std::string> percentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // A '%' needs two more characters, so in "a%4" the whole decode fails. Any byte may come out,
    // "%2F" included.
    if (i + 2 >= s.size()) return std::nullopt;
    int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

std::string cleanURLPath(std::string_view path) {
  if (path.empty()) return "/";
  bool trailing = path.back() == '/';
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    std::size_t start = i;
    while (i < path.size() && path[i] != '/') ++i;
    std::string_view el = path.substr(start, i - start);
    // Repeated slashes and "." are skipped, and ".." at the root does nothing. For example,
    // "/a//b/../c/." gives "/a/c/".
    if (el.empty() || el == ".") continue;
    if (el == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(el);
  }
  // A final "." or ".." element also leaves the path ending in a folder.
  std::string_view last = path.substr(path.find_last_of('/') + 1);
  if (last == "." || last == "..") trailing = true;
  std::string out = "/";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '/';
    out += parts[k];
  }
  if (trailing && out.size() > 1) out += '/';
  return out;
}

std::string escapeURLPath(std::string_view name) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(name.size());
  for (unsigned char c : name) {
    // Any other byte becomes %XX in upper-case hex, so a space becomes "%20" and '?' becomes
    // "%3F".
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                c == '_' || c == '.' || c == '~' || c == '/' || c == '$' || c == '&' || c == '+' || c == ',' ||
                c == ':' || c == '=' || c == '@';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string escapeHTML(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      // Quotes become numeric references, so the result fits inside quoted attribute values too.
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace brixom::web
