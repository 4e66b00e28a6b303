#pragma once
// Modal message boxes titled "Brixom Icon Library", above other windows.
#include <cstdint>
#include <string_view>

namespace brixom::setup {

// Message-box styles in use, each with the OK button alone.
inline constexpr unsigned iconError = 0x10;
inline constexpr unsigned iconWarning = 0x30;
inline constexpr unsigned iconInformation = 0x40;

// Shows `text` with no owner window and returns when the user has dismissed
// it. A text holding a NUL character shows nothing.
void msgBox(std::string_view text, std::uintptr_t style);

}  // namespace brixom::setup
