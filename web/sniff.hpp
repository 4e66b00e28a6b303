#pragma once
// Content types from the bytes of a file, by the WHATWG MIME Sniffing rules
// for an unknown type (HTML and XML included, as a server may).
#include <cstddef>
#include <string_view>

namespace brixom::web {

// How many leading bytes the rules look at.
inline constexpr std::size_t sniffLength = 512;

// The content type of data that starts with `head`; bytes past sniffLength
// are not looked at. Always gives a type: "text/plain; charset=utf-8" for
// text without a known signature, else "application/octet-stream".
std::string_view sniffContentType(std::string_view head);

}  // namespace brixom::web
