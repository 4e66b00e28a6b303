// Which names the static route may open, under POSIX and Windows rules.
//
// - POSIX: a plain relative name is "." or elements that are not empty, "."
//   or "..", without NUL; checked against that rule exactly.
// - Windows: a plain name is also plain under POSIX; no element holds a
//   character Windows refuses or is a device name (read off the rule: the
//   part before the first dot, trailing spaces removed, is CON, PRN, AUX,
//   NUL, CONIN$, CONOUT$, or COM or LPT with a digit or a superscript 1-3,
//   in any case of the ASCII letters).
// - Safety: a plain name joined to the program folder stays in it, one
//   element deeper per element of the name.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "core/files.hpp"
#include "web/local_name.hpp"

using namespace brixom;
using fuzz::printable;
using web::NameRules;

namespace {

std::vector<std::string_view> elements(std::string_view p) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i <= p.size()) {
    const std::size_t next = std::min(p.find('/', i), p.size());
    out.push_back(p.substr(i, next - i));
    i = next + 1;
  }
  return out;
}

std::string asciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

bool modelReserved(std::string_view element) {
  std::string base = asciiUpper(element.substr(0, element.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (std::string_view r : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (base == r) return true;
  if (!base.starts_with("COM") && !base.starts_with("LPT")) return false;
  const std::string_view n = std::string_view(base).substr(3);
  return (n.size() == 1 && n[0] >= '0' && n[0] <= '9') || n == "\xC2\xB9" || n == "\xC2\xB2" || n == "\xC2\xB3";
}

bool modelPosix(std::string_view name) {
  if (name == ".") return true;
  for (std::string_view e : elements(name))
    if (e.empty() || e == "." || e == ".." || e.find('\0') != std::string_view::npos) return false;
  return true;
}

bool modelWindows(std::string_view name) {
  if (!modelPosix(name)) return false;
  if (name == ".") return true;
  for (std::string_view e : elements(name)) {
    for (char ch : e) {
      const auto c = static_cast<unsigned char>(ch);
      if (c < 0x20 || std::string_view("<>:\"|?*\\").find(ch) != std::string_view::npos) return false;
    }
    if (modelReserved(e)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const bool posix = web::isPlainRelativeName(name, NameRules::posix);
  const bool windows = web::isPlainRelativeName(name, NameRules::windows);
  CHECK(posix == modelPosix(name), "POSIX rules disagree on " + printable(name));
  CHECK(windows == modelWindows(name), "Windows rules disagree on " + printable(name));

  for (std::string_view e : elements(name)) {
    const bool reserved = web::isReservedWindowsName(e);
    CHECK(reserved == modelReserved(e), "device name rule disagrees on " + printable(e));
    CHECK(web::isReservedWindowsName(asciiUpper(e)) == reserved, "letter case matters for " + printable(e));
  }

  if (posix) {
    const std::string base = "/srv/program";
    const std::string joined = files::joinPath(base, name);
    const std::size_t depth = name == "." ? 0 : elements(name).size();
    CHECK(joined == (name == "." ? base : base + "/" + std::string(name)),
          "a plain name joined as " + printable(joined));
    CHECK(elements(joined).size() == elements(base).size() + depth, "joined to another depth: " + printable(name));
  }
  return 0;
}
