// A stand-in for a DLL that someone planted beside the programs under the name of IP Helper: loaded, it appends the
// path of the program that loaded it to "planted-dll-loaded.txt" beside itself, and its functions find nothing.
#include <windows.h>

#include <string>

namespace {

void NoteLoad(HINSTANCE self) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  std::wstring marker(path, length);
  marker = marker.substr(0, marker.find_last_of(L'\\') + 1) + L"planted-dll-loaded.txt";
  wchar_t program[MAX_PATH];
  const DWORD program_length = GetModuleFileNameW(nullptr, program, MAX_PATH);
  const HANDLE file = CreateFileW(marker.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, program, program_length * sizeof(wchar_t), &written, nullptr);
  WriteFile(file, L"\n", sizeof(wchar_t), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) NoteLoad(self);
  return TRUE;
}

// The entry points that the programs take from IP Helper, so that a program importing them starts with this DLL.
extern "C" __declspec(dllexport) ULONG WINAPI GetAdaptersAddresses(ULONG, ULONG, void*, void*, ULONG*) {
  return ERROR_NO_DATA;
}
extern "C" __declspec(dllexport) DWORD WINAPI GetBestRoute2(void*, ULONG, void*, void*, ULONG, void*, void*) {
  return ERROR_NOT_FOUND;
}
extern "C" __declspec(dllexport) DWORD WINAPI GetBestInterfaceEx(void*, DWORD*) { return ERROR_NOT_FOUND; }
