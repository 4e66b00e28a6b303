/*
 * Shows a message box by calling MessageBoxW through a pointer looked up at run time in
 * user32.dll. The text and the title are converted to UTF-16 first, and the topmost flag is added
 * to the caller's style.
 */
#include "setup/message_box.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

#include "core/files.hpp"

namespace brixom::setup {

namespace {

// user32.dll is loaded only when the first box is due: a start that shows
// nothing never maps it.
const wchar_t* const boxLibrary = L"user32.dll";
const char* const boxProcedure = "MessageBoxW";
const std::string_view boxTitle = "Brixom Icon Library";
constexpr UINT topmost = 0x40000;  // MB_TOPMOST

using MessageBoxFn = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);

MessageBoxFn messageBoxProcedure() {
  // The static initializer runs once; a failed load or lookup is kept as null, so every later box
  // is skipped without a new attempt.
  static const MessageBoxFn found = [] {
    HMODULE lib = LoadLibraryW(boxLibrary);
    return lib ? reinterpret_cast<MessageBoxFn>(reinterpret_cast<void*>(GetProcAddress(lib, boxProcedure)))
               : nullptr;
  }();
  return found;
}

}  // namespace

void msgBox(std::string_view text, std::uintptr_t style) {
  if (text.find('\0') != std::string_view::npos || boxTitle.find('\0') != std::string_view::npos) return;
  std::wstring wText = files::toWide(text);
  std::wstring wTitle = files::toWide(boxTitle);
  MessageBoxFn show = messageBoxProcedure();
  if (!show) return;
  show(nullptr, wText.c_str(), wTitle.c_str(), static_cast<UINT>(style | topmost));
}

}  // namespace brixom::setup
