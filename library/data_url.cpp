/*
 * Matches the PNG data URL without a regular expression, and returns a view into the caller's
 * text.
 */
#include "library/data_url.hpp"

#include <cstring>

namespace brixom::library {

namespace {
constexpr std::string_view prefix = "data:image/png;base64,";
}  // namespace

std::optional<std::string_view> matchDataURL(std::string_view text) {
  if (!text.starts_with(prefix)) return std::nullopt;
  // CR stays allowed, since the pattern's dot matches it; only LF fails.
  if (std::memchr(text.data(), '\n', text.size()) != nullptr) return std::nullopt;
  return text.substr(prefix.size());
}

}  // namespace brixom::library
