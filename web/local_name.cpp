/*
 * Decides whether a cleaned URL path may name a file below the static root. isPlainRelativeName
 * splits the path on "/" and passes each element to isPlainElement. Under Windows rules,
 * isPlainElement also rejects forbidden characters and, through isReservedWindowsName, device
 * names.
 */
#include "web/local_name.hpp"

#include <array>

namespace brixom::web {

namespace {

bool equalsUpper(std::string_view s, std::string_view upper) {
  if (s.size() != upper.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // Only ASCII letters are folded, so `upper` must already be given in upper case for a match.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
    if (c != upper[i]) return false;
  }
  return true;
}

bool isWindowsForbiddenChar(unsigned char c) {
  switch (c) {
    case '<': case '>': case ':': case '"': case '|': case '?': case '*': case '\\':
      return true;
    default:
      return c < 0x20;
  }
}

bool isPlainElement(std::string_view el, NameRules rules) {
  if (el.empty() || el == "." || el == "..") return false;
  if (el.find('\0') != std::string_view::npos) return false;
  if (rules == NameRules::posix) return true;
  for (char c : el)
    if (isWindowsForbiddenChar(static_cast<unsigned char>(c))) return false;
  return !isReservedWindowsName(el);
}

}  // namespace

bool isReservedWindowsName(std::string_view element) {
  // The base is the part before the first dot, with trailing spaces dropped, so "nul.txt" and "Con
  // " both reduce to a device name. With no dot, find gives npos and substr keeps the whole
  // element.
  std::string_view base = element.substr(0, element.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  static constexpr std::array<std::string_view, 6> plain{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (std::string_view r : plain)
    if (equalsUpper(base, r)) return true;
  // COM and LPT with a digit, or with a superscript one, two or three.
  if (base.size() < 4) return false;
  std::string_view stem = base.substr(0, 3);
  if (!equalsUpper(stem, "COM") && !equalsUpper(stem, "LPT")) return false;
  std::string_view number = base.substr(3);
  if (number.size() == 1) return number[0] >= '0' && number[0] <= '9';
  return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

bool isPlainRelativeName(std::string_view name, NameRules rules) {
  if (name == ".") return true;
  if (name.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t slash = name.find('/', start);
    // When no slash is left, slash is npos and substr takes the rest of the name. A trailing "/"
    // leaves an empty last element, which rejects the name.
    if (!isPlainElement(name.substr(start, slash - start), rules)) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

}  // namespace brixom::web
