// A stand-in program for the tests of starting a program:
//   probe_tool /Echo OUT WORD...  writes the words it was given, one a line (UTF-8), to OUT
//   probe_tool /Hang PIDFILE      writes its process id to PIDFILE and never ends
//   probe_tool /Batch REPORT      writes a report whose sixth line holds 203.0.113.9 (or SONDEL_PROBE_ADDRESS, where
//                                 that is set) from character 32, and appends "REPORT" to the file named by
//                                 SONDEL_PROBE_LOG, where that is set
//   probe_tool /Controls OUT TITLE  writes the class and text of each child window of the top-level window titled
//                                 TITLE, one a line (UTF-8, a tab between them), to OUT; fails without such a window
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/win32/win32_text.h"

namespace {

using sondel::win32::WideToUtf8;

bool Write(const wchar_t* path, const std::string& text, const wchar_t* mode) {
  FILE* file = _wfopen(path, mode);
  if (file == nullptr) return false;
  std::fwrite(text.data(), 1, text.size(), file);
  return std::fclose(file) == 0;
}

// A control of another process answers only WM_GETTEXT (GetWindowText gives it no text); bounded, as its owner
// might hang.
std::string TextOf(HWND window) {
  wchar_t text[256] = {};
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &copied);
  return WideToUtf8(text);
}

bool WriteControls(const wchar_t* path, const wchar_t* title) {
  HWND window = FindWindowW(nullptr, title);
  if (window == nullptr) return false;
  std::string lines;
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t class_name[64] = {};
    GetClassNameW(child, class_name, 64);
    lines += WideToUtf8(class_name) + "\t" + TextOf(child) + "\n";
  }
  return Write(path, lines, L"wb");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const std::wstring mode = argv[1];
  if (mode == L"/Echo") {
    std::string words;
    for (int at = 3; at < argc; ++at) words += WideToUtf8(argv[at]) + "\n";
    return Write(argv[2], words, L"wb") ? 0 : 1;
  }
  if (mode == L"/Hang") {
    if (!Write(argv[2], std::to_string(GetCurrentProcessId()), L"wb")) return 1;
    Sleep(INFINITE);
  }
  if (mode == L"/Batch") {
    wchar_t log[MAX_PATH];
    if (GetEnvironmentVariableW(L"SONDEL_PROBE_LOG", log, MAX_PATH) > 0 &&
        !Write(log, WideToUtf8(argv[2]) + "\n", L"ab"))
      return 1;
    wchar_t address[64];
    const DWORD length = GetEnvironmentVariableW(L"SONDEL_PROBE_ADDRESS", address, 64);
    const std::string shown = length > 0 && length < 64 ? WideToUtf8(address) : std::string("203.0.113.9");
    return Write(argv[2], "1\n2\n3\n4\n5\n       IP Address. . . . . . : " + shown + "\n", L"wb") ? 0 : 1;
  }
  if (mode == L"/Controls" && argc == 4) return WriteControls(argv[2], argv[3]) ? 0 : 1;
  return 2;
}
