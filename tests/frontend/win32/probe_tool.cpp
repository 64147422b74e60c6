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
//                                 may
//   probe_tool /Squat KIND NAME PIDFILE  makes a named object of KIND (Mutex, Event, Semaphore, Timer, Mapping or
//                                 Job) under NAME, writes its process id to PIDFILE and never ends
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
  if (mode == L"/Echo") {
    std::string words;
    for (int at = 3; at < argc; ++at) words += WideToUtf8(argv[at]) + "\n";
    return Write(argv[2], words, L"wb") ? 0 : 1;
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
  if (mode == L"/Controls" && argc == 4) return WriteControls(argv[2], argv[3]) ? 0 : 1;
  return 2;
}
