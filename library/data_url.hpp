#pragma once
// The data URL that the add operation accepts: a base64 PNG image.
#include <optional>
#include <string_view>

namespace brixom::library {

// The regular expression a data URL must match, kept as text for reference:
// `^` and `$` anchor at the ends of the whole text (never at line breaks),
// `.` matches every character but LF (CR included), and letters match only in
// the case written. matchDataURL is its hand-written, linear equivalent: the
// text begins with "data:image/png;base64," and holds no LF anywhere; group 1
// is everything after those 22 bytes.
inline constexpr std::string_view dataURLPattern = "^data:image/png;base64,(.*)$";

// The payload (group 1 of dataURLPattern, a view into `text`), or nullopt
// when the text does not match.
std::optional<std::string_view> matchDataURL(std::string_view text);

}  // namespace brixom::library
