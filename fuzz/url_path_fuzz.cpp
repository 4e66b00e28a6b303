// Percent-decoding and the cleaning of URL paths and file paths.
//
// The input is taken as a URL path and as a file path:
// - percentDecode fails exactly for a "%" without two hex digits after it,
//   decodes what escapeURLPath escaped back to the same bytes, and
//   escapeURLPath leaves only characters safe in a URL path;
// - a cleaned path is clean (cleaning again changes nothing), has no empty,
//   "." or ".." element, keeps the elements in their order and never climbs
//   above the root;
// - joinPath and parentPath agree with cleanPath.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "core/files.hpp"
#include "web/url.hpp"

using namespace brixom;
using fuzz::printable;

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> modelDecode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
    } else if (i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
      i += 2;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

std::vector<std::string_view> elements(std::string_view p, char sep = '/') {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i <= p.size()) {
    const std::size_t next = std::min(p.find(sep, i), p.size());
    out.push_back(p.substr(i, next - i));
    i = next + 1;
  }
  return out;
}

// `part`'s elements appear in `whole`'s, in the same order.
bool inOrder(const std::vector<std::string_view>& part, const std::vector<std::string_view>& whole) {
  std::size_t k = 0;
  for (std::string_view e : whole)
    if (k < part.size() && e == part[k]) ++k;
  return k == part.size();
}

void checkDecode(std::string_view s) {
  const auto decoded = web::percentDecode(s);
  CHECK(decoded == modelDecode(s), "percentDecode disagrees on " + printable(s));

  const std::string escaped = web::escapeURLPath(s);
  for (char c : escaped) {
    const auto u = static_cast<unsigned char>(c);
    CHECK(u > 0x20 && u < 0x7f && c != '?' && c != '#' && c != '"' && c != '<' && c != '>' && c != '\\',
          "escapeURLPath left " + printable(std::string(1, c)) + " in " + printable(escaped));
  }
  CHECK(web::percentDecode(escaped) == std::string(s), "escaped text decodes otherwise: " + printable(s));
}

void checkURLPath(std::string_view p) {
  const std::string clean = web::cleanURLPath(p);
  CHECK(clean.starts_with('/'), "a cleaned URL path without a leading slash: " + printable(clean));
  CHECK(web::cleanURLPath(clean) == clean, "cleaning twice changes " + printable(p));
  const std::string_view inner = std::string_view(clean).substr(1, clean.size() > 1 && clean.ends_with('/')
                                                                        ? clean.size() - 2
                                                                        : std::string_view::npos);
  const auto parts = elements(inner);
  if (!inner.empty()) {
    for (std::string_view e : parts)
      CHECK(!e.empty() && e != "." && e != "..", "an element " + printable(e) + " left in " + printable(clean));
  }
  CHECK(inner.empty() || inOrder(parts, elements(p)), "elements not from the path: " + printable(p));
  const std::string_view last = p.substr(p.find_last_of('/') + 1);
  const bool trailing = !p.empty() && (p.ends_with('/') || last == "." || last == "..");
  CHECK(clean == "/" || clean.ends_with('/') == trailing, "the final slash is wrong for " + printable(p));
}

void checkFilePath(std::string_view p) {
  const std::string clean = files::cleanPath(p);
  CHECK(files::cleanPath(clean) == clean, "cleaning twice changes " + printable(p));
  CHECK(!clean.empty() && clean.find("//") == std::string::npos, "not clean: " + printable(clean));
  const bool rooted = p.starts_with('/');
  CHECK(clean.starts_with('/') == rooted, "rootedness changed: " + printable(p));
  if (clean == "/" || clean == ".") return;
  CHECK(!clean.ends_with('/'), "a final separator kept: " + printable(clean));
  bool climbing = !rooted;  // a relative path may begin with ".." elements
  for (std::string_view e : elements(rooted ? std::string_view(clean).substr(1) : clean)) {
    CHECK(e != "." && !e.empty(), "an element " + printable(e) + " left in " + printable(clean));
    if (e == "..") {
      CHECK(climbing, "\"..\" after a name, or above the root: " + printable(clean));
    } else {
      climbing = false;
    }
  }

  // Joining is cleaning, and the parent of a joined name is where it was put.
  const std::string dir = rooted ? clean : "/base/" + clean;
  CHECK(files::joinPath(dir, p) == files::cleanPath(dir + "/" + std::string(p)));
  CHECK(files::parentPath(files::joinPath(dir, "leaf")) == files::cleanPath(dir),
        "parentPath of a joined name: " + printable(dir));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkDecode(input);
  checkURLPath(input);
  if (auto decoded = web::percentDecode(input)) checkURLPath(*decoded);
  checkFilePath(input);
  return 0;
}
