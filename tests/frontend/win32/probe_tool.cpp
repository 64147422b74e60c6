// A stand-in program for the tests of starting a program:
//   probe_tool /Echo OUT WORD...  writes the words it was given, one a line (UTF-8), to OUT
//   probe_tool /Hang PIDFILE      writes its process id to PIDFILE and never ends
//   probe_tool /Spawn PIDFILE     starts "/Hang PIDFILE", waits until the child has written its id, and ends
//   probe_tool /SpawnAndHang PIDFILE  the same, but never ends itself
//   probe_tool /Batch REPORT      writes a report whose sixth line holds 203.0.113.9 (or SONDEL_PROBE_ADDRESS, where
//                                 that is set) from character 32, and appends "REPORT" to the file named by
//                                 SONDEL_PROBE_LOG, where that is set; with SONDEL_PROBE_LEAVE_FOLDER set it also
//                                 leaves a folder tree beside the report; with SONDEL_PROBE_FIRST_RUN_SECONDS set,
//                                 its first run (the log still empty) takes that long, as a start on a busy log-in
//                                 may; with SONDEL_PROBE_FLOOD set it first prints 8 MB of "flood from the tool"
//                                 lines on its standard output and as much on its standard error
//   probe_tool /Squat KIND NAME PIDFILE  makes a named object of KIND (Mutex, Event, Semaphore, Timer, Mapping or
//                                 Job) under NAME, writes its process id to PIDFILE and never ends
//   probe_tool /Hold FILE PIDFILE  opens FILE for reading, sharing it for reading only, so that no other process
//                                 can write or delete it; writes its process id to PIDFILE and never ends
//   probe_tool /Handles OUT       writes the handles marked inheritable that it holds, other than its standard ones,
//                                 one a line ("0x10 Event"), to OUT. /Echo and /Batch also append them to the file
//                                 named by SONDEL_PROBE_HANDLES, where that is set
//   probe_tool /Controls OUT TITLE  writes the class and text of each child window of the top-level window titled
//                                 TITLE, one a line (UTF-8, a tab between them), to OUT; fails without such a window
#include <windows.h>
// After windows.h, which it builds on.
#include <winternl.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "system/win32_text.h"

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

// The handles of this process marked inheritable, as the handles it inherited are, other than its standard ones:
// each value and the kind of object it is ("0x10 Event"), one a line.
std::string InheritedHandles() {
  const HANDLE standard[] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                             GetStdHandle(STD_ERROR_HANDLE)};
  std::string lines;
  for (ULONG_PTR value = 4; value < 0x10000; value += 4) {
    const auto handle = reinterpret_cast<HANDLE>(value);
    DWORD flags = 0;
    if (!GetHandleInformation(handle, &flags) || (flags & HANDLE_FLAG_INHERIT) == 0) continue;
    if (std::find(std::begin(standard), std::end(standard), handle) != std::end(standard)) continue;
    alignas(PUBLIC_OBJECT_TYPE_INFORMATION) unsigned char type[512] = {};
    const auto* info = reinterpret_cast<const PUBLIC_OBJECT_TYPE_INFORMATION*>(type);
    const std::wstring type_name =
        NtQueryObject(handle, ObjectTypeInformation, type, sizeof type - sizeof(wchar_t), nullptr) == 0
            ? std::wstring(info->TypeName.Buffer, info->TypeName.Length / sizeof(wchar_t))
            : std::wstring(L"?");
    char line[64];
    std::snprintf(line, sizeof line, "0x%llx ", static_cast<unsigned long long>(value));
    lines += line + WideToUtf8(type_name) + "\n";
  }
  return lines;
}

// Appends the inherited handles to the file that SONDEL_PROBE_HANDLES names, where that is set.
bool LogInheritedHandles() {
  wchar_t log[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"SONDEL_PROBE_HANDLES", log, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return true;
  return Write(log, InheritedHandles(), L"ab");
}

// Prints `bytes` of a recognisable line on the standard stream `which`, as a tool gone wrong might; wherever the
// stream leads, or nowhere.
void Flood(DWORD which, std::size_t bytes) {
  const std::string line = "flood from the tool\n";
  std::string block;
  while (block.size() < 64 * 1024) block += line;
  const HANDLE stream = GetStdHandle(which);
  for (std::size_t written = 0; written < bytes; written += block.size()) {
    DWORD done = 0;
    if (stream == nullptr || stream == INVALID_HANDLE_VALUE ||
        !WriteFile(stream, block.data(), static_cast<DWORD>(block.size()), &done, nullptr))
      return;
  }
}

// Starts this program again as "/Hang PIDFILE" and waits for the child's id in the file.
bool SpawnHangingChild(const wchar_t* self, const wchar_t* pid_file) {
  std::wstring line = std::wstring(L"\"") + self + L"\" /Hang \"" + pid_file + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                      &started))
    return false;
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  for (int waited = 0; waited < 200; ++waited) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (GetFileAttributesExW(pid_file, GetFileExInfoStandard, &data) && data.nFileSizeLow > 0) return true;
    Sleep(50);
  }
  return false;
}

// Leaves folders and a file beside the report, as a careless tool might.
bool LeaveFolderBeside(const std::wstring& report) {
  const std::wstring folder = report.substr(0, report.find_last_of(L'\\')) + L"\\left behind";
  CreateDirectoryW(folder.c_str(), nullptr);
  CreateDirectoryW((folder + L"\\inner").c_str(), nullptr);
  return Write((folder + L"\\inner\\scratch.txt").c_str(), "scratch", L"wb");
}

// A named kernel object of the given kind, or nothing for an unknown kind or a name that is taken.
HANDLE MakeNamedObject(const std::wstring& kind, const wchar_t* name) {
  HANDLE made = nullptr;
  if (kind == L"Mutex") made = CreateMutexW(nullptr, FALSE, name);
  if (kind == L"Event") made = CreateEventW(nullptr, TRUE, FALSE, name);
  if (kind == L"Semaphore") made = CreateSemaphoreW(nullptr, 0, 1, name);
  if (kind == L"Timer") made = CreateWaitableTimerW(nullptr, TRUE, name);
  if (kind == L"Mapping") made = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name);
  if (kind == L"Job") made = CreateJobObjectW(nullptr, name);
  if (made != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) return nullptr;
  return made;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const std::wstring mode = argv[1];
  if (mode == L"/Handles") {
    // Whole or not there: a test waits for the file to appear.
    const std::wstring part = std::wstring(argv[2]) + L".part";
    return Write(part.c_str(), InheritedHandles(), L"wb") &&
                   MoveFileExW(part.c_str(), argv[2], MOVEFILE_REPLACE_EXISTING)
               ? 0
               : 1;
  }
  if (mode == L"/Echo") {
    if (!LogInheritedHandles()) return 1;
    std::string words;
    for (int at = 3; at < argc; ++at) words += WideToUtf8(argv[at]) + "\n";
    return Write(argv[2], words, L"wb") ? 0 : 1;
  }
  if (mode == L"/HideBar") {
    // A desktop that hides the bar, as another virtual desktop or a rule does: its window is no longer shown.
    const HWND bar = FindWindowW(argv[2], nullptr);
    return bar != nullptr && ShowWindow(bar, SW_HIDE) ? 0 : 1;
  }
  if (mode == L"/Hang") {
    if (!Write(argv[2], std::to_string(GetCurrentProcessId()), L"wb")) return 1;
    Sleep(INFINITE);
  }
  if (mode == L"/Spawn" || mode == L"/SpawnAndHang") {
    if (!SpawnHangingChild(argv[0], argv[2])) return 1;
    if (mode == L"/SpawnAndHang") Sleep(INFINITE);
    return 0;
  }
  if (mode == L"/Batch") {
    if (!LogInheritedHandles()) return 1;
    if (GetEnvironmentVariableW(L"SONDEL_PROBE_FLOOD", nullptr, 0) > 0) {
      Flood(STD_OUTPUT_HANDLE, 8 << 20);
      Flood(STD_ERROR_HANDLE, 8 << 20);
    }
    if (GetEnvironmentVariableW(L"SONDEL_PROBE_LEAVE_FOLDER", nullptr, 0) > 0 && !LeaveFolderBeside(argv[2])) return 1;
    wchar_t log[MAX_PATH];
    const bool logged = GetEnvironmentVariableW(L"SONDEL_PROBE_LOG", log, MAX_PATH) > 0;
    wchar_t seconds[16];
    WIN32_FILE_ATTRIBUTE_DATA logged_so_far{};
    if (logged && GetEnvironmentVariableW(L"SONDEL_PROBE_FIRST_RUN_SECONDS", seconds, 16) > 0 &&
        (!GetFileAttributesExW(log, GetFileExInfoStandard, &logged_so_far) || logged_so_far.nFileSizeLow == 0))
      Sleep(static_cast<DWORD>(_wtoi(seconds)) * 1000);
    if (logged && !Write(log, WideToUtf8(argv[2]) + "\n", L"ab")) return 1;
    wchar_t address[64];
    const DWORD length = GetEnvironmentVariableW(L"SONDEL_PROBE_ADDRESS", address, 64);
    const std::string shown = length > 0 && length < 64 ? WideToUtf8(address) : std::string("203.0.113.9");
    return Write(argv[2], "1\n2\n3\n4\n5\n       IP Address. . . . . . : " + shown + "\n", L"wb") ? 0 : 1;
  }
  if (mode == L"/Squat" && argc == 5) {
    if (MakeNamedObject(argv[2], argv[3]) == nullptr) return 1;
    if (!Write(argv[4], std::to_string(GetCurrentProcessId()), L"wb")) return 1;
    Sleep(INFINITE);
  }
  if (mode == L"/Hold" && argc == 4) {
    const HANDLE held = CreateFileW(argv[2], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (held == INVALID_HANDLE_VALUE) return 1;
    if (!Write(argv[3], std::to_string(GetCurrentProcessId()), L"wb")) return 1;
    Sleep(INFINITE);
  }
  if (mode == L"/Controls" && argc == 4) return WriteControls(argv[2], argv[3]) ? 0 : 1;
  return 2;
}
