// The data URL of an added icon, then its base64 payload, as the add
// operation takes them apart.
//
// matchDataURL agrees with the rule its pattern states: the exact prefix
// "data:image/png;base64," (letters in that case), no LF anywhere (CR and
// every other byte allowed), the payload being all after the prefix. A
// payload that decodes re-encodes to its canonical form, and changing the
// case of the prefix or putting an LF anywhere makes the match fail.
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "library/base64.hpp"
#include "library/data_url.hpp"

using brixom::fuzz::printable;
namespace library = brixom::library;

namespace {

constexpr std::string_view prefix = "data:image/png;base64,";

void checkMatch(std::string_view text) {
  const auto payload = library::matchDataURL(text);
  const bool shouldMatch = text.starts_with(prefix) && text.find('\n') == std::string_view::npos;
  CHECK(payload.has_value() == shouldMatch, "matched wrongly: " + printable(text));
  if (!payload) return;
  CHECK(payload->data() == text.data() + prefix.size() && payload->size() == text.size() - prefix.size(),
        "the payload is not all after the prefix");

  if (auto png = library::decodeBase64(*payload)) {
    std::string plain;
    for (char c : *payload)
      if (c != '\r' && c != '\n') plain += c;
    // Only the last group's leftover bits may differ from the canonical text.
    const std::string again = library::encodeBase64(*png);
    CHECK(again.size() == plain.size(), "re-encoded to another length: " + printable(text));
    const std::size_t same = plain.size() < 4 ? 0 : plain.size() - 4;
    CHECK(again.compare(0, same, plain, 0, same) == 0, "re-encoded differently: " + printable(text));
    CHECK(library::decodeBase64(again) == png, "the canonical form decodes to other bytes");
  }

  // What the rule refuses is refused.
  std::string upper(text);
  upper[static_cast<std::size_t>(text.size()) % 4] ^= 0x20;  // a letter of "data" in the other case
  CHECK(!library::matchDataURL(upper), "a prefix in another case matched: " + printable(upper));
  std::string withLF(text);
  withLF.insert(text.size() / 2, 1, '\n');
  CHECK(!library::matchDataURL(withLF), "a text with a line feed matched");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkMatch(input);
  // Most inputs should get past the prefix.
  std::string url(prefix);
  url += input;
  checkMatch(url);
  return 0;
}
