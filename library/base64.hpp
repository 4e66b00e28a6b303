#pragma once
// Base64 with the standard alphabet (RFC 4648), decoded strictly except that
// CR and LF are skipped wherever they stand and non-zero leftover bits in the
// last group are accepted.
#include <expected>
#include <string>
#include <string_view>

namespace brixom::library {

enum class Base64Error {
  badCharacter,     // outside the alphabet, not CR, LF or '='
  misplacedPad,     // '=' in the first or second position of a group
  incompleteGroup,  // a last group of 1 to 3 characters without its pads
  dataAfterPad,     // anything but CR or LF after the pads
};

// The decoded bytes; the empty text decodes to no bytes.
std::expected<std::string, Base64Error> decodeBase64(std::string_view text);

// Canonical base64 of `bytes`, padded with '='.
std::string encodeBase64(std::string_view bytes);

}  // namespace brixom::library
