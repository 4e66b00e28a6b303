// Test helper, run in the same Wine session as the program under test: finds
// every message box titled "Brixom Icon Library", prints its text and presses
// its OK button (at once, or after a pause). Ends when the stop file exists
// (after one more look) or when the time is up.
//
//   box_watch.exe <stop file> <seconds> [<pause before OK, ms>]
//
// Each box comes out as the line "BOX", its text as UTF-8 with line feeds,
// and the line "END". (Its style is seen in Wine's relay trace.)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring wide(const char* s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s, -1, out.data(), n);
  out.resize(out.size() - 1);
  return out;
}

std::wstring windowText(HWND h) {
  int n = GetWindowTextLengthW(h);
  std::wstring out(static_cast<std::size_t>(n) + 1, L'\0');
  n = GetWindowTextW(h, out.data(), n + 1);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::vector<HWND> handled;
DWORD holdMs = 0;

BOOL CALLBACK visit(HWND h, LPARAM) {
  if (!IsWindowVisible(h) || windowText(h) != L"Brixom Icon Library") return TRUE;
  wchar_t cls[64] = {};
  GetClassNameW(h, cls, 64);
  if (std::wstring(cls) != L"#32770") return TRUE;
  for (HWND seen : handled)
    if (seen == h) return TRUE;
  handled.push_back(h);

  // The message text is the static control 0xFFFF of the box.
  std::wstring text;
  if (HWND label = GetDlgItem(h, 0xFFFF)) text = windowText(label);
  std::string shown;
  for (char c : utf8(text))
    if (c != '\r') shown += c;
  std::printf("BOX\n%s\nEND\n", shown.c_str());
  std::fflush(stdout);

  Sleep(holdMs);
  HWND ok = GetDlgItem(h, IDOK);
  PostMessageW(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: box_watch <stop file> <seconds> [<pause before OK, ms>]\n");
    return 2;
  }
  _setmode(_fileno(stdout), _O_BINARY);  // line feeds as they are
  if (argc == 4) holdMs = static_cast<DWORD>(std::atoi(argv[3]));
  const std::wstring stopFile = wide(argv[1]);
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(std::atoi(argv[2])) * 1000;
  for (;;) {
    bool stop = GetFileAttributesW(stopFile.c_str()) != INVALID_FILE_ATTRIBUTES;
    EnumWindows(visit, 0);
    if (stop) return 0;
    if (GetTickCount64() > deadline) {
      std::printf("TIMEOUT\n");
      return 1;
    }
    Sleep(50);
  }
}
