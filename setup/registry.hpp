#pragma once
// String values of the Windows registry: write one, read one, delete one.
// Texts are UTF-8; each operation opens its key with the one access right it
// needs and closes it on every path.
#include <expected>
#include <string>
#include <string_view>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "core/failure.hpp"

namespace brixom::setup {

// Creates `keyPath` under `root` with every missing key above it, and stores
// `value` under `name` as REG_SZ. The failure carries the Windows error code
// of the creation or the write (its text is the system's message), or reads
// "invalid argument" when a text holds a NUL character.
std::expected<void, Failure> setValue(HKEY root, std::string_view keyPath, std::string_view name,
                                      std::string_view value);

// The text of a REG_SZ or REG_EXPAND_SZ value (unexpanded) up to its first
// NUL, however long; "" for a missing key or value, another type, or any
// failure.
std::string getValue(HKEY root, std::string_view keyPath, std::string_view name);

// Removes the value if it can; every failure is ignored. The key stays.
void deleteValue(HKEY root, std::string_view keyPath, std::string_view name);

}  // namespace brixom::setup
