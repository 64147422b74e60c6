#include "frontend/win32/report_folder.h"

#include <windows.h>

#include <cstdio>
#include <random>

#include "frontend/win32/growing_buffer.h"

namespace sondel::win32 {

ReportFolder::ReportFolder() {
  // GetTempPathW gives the folder with its closing backslash.
  const std::wstring temp = GrowingBuffer([](wchar_t* buffer, DWORD size) { return GetTempPathW(size, buffer); });
  if (temp.empty()) return;
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    wchar_t name[32];
    swprintf(name, 32, L"sondel-%08x%08x", random(), random());
    // Creating it, not finding it, is what makes it ours: a folder that was already there is never named, and so
    // never emptied at the end.
    if (CreateDirectoryW((temp + name).c_str(), nullptr)) {
      path_ = temp + name;
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return;
  }
}

ReportFolder::~ReportFolder() { RemoveReportFolder(path_); }

void RemoveReportFolder(const std::wstring& folder) {
  if (folder.empty()) return;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        DeleteFileW((folder + L"\\" + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(folder.c_str());
}

}  // namespace sondel::win32
