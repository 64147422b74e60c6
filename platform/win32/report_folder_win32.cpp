#include "platform/win32/report_folder.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <shlobj.h>

#include <cstdio>
#include <random>
#include <vector>

#include "platform/win32/growing_buffer.h"
#include "platform/win32/unique_handle.h"

namespace sondel::win32 {
namespace {

// A new folder of a random name inside `parent` (which ends in a backslash); empty when none could be made there.
std::wstring MakeFolderIn(const std::wstring& parent) {
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    wchar_t name[32];
    swprintf(name, 32, L"sondel-%08x%08x", random(), random());
    // Creating it, not finding it, is what makes it ours: a folder that was already there is never named, and so
    // never emptied at the end.
    if (CreateDirectoryW((parent + name).c_str(), nullptr)) return parent + name;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

// The user's own local temporary folder, found from the profile rather than from TEMP or TMP, which may name a
// folder that is missing or read-only. It is made when the profile still lacks it.
std::wstring LocalTempFolder() {
  PWSTR local = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &local)))
    folder = std::wstring(local) + L"\\Temp\\";
  CoTaskMemFree(local);
  if (!folder.empty()) CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

// Opens a folder entry itself, never what a junction or symbolic link names. No one else may delete or rename it
// while it is open, so a folder being emptied can't be swapped for a link meanwhile.
UniqueHandle OpenEntry(const std::wstring& path) {
  const HANDLE entry =
      CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | FILE_LIST_DIRECTORY,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  return UniqueHandle(entry != INVALID_HANDLE_VALUE ? entry : nullptr);
}

// The names in an open folder, "." and ".." left out.
std::vector<std::wstring> EntriesOf(HANDLE folder) {
  std::vector<std::wstring> names;
  alignas(FILE_FULL_DIR_INFO) unsigned char buffer[16 * 1024];
  FILE_INFO_BY_HANDLE_CLASS kind = FileFullDirectoryRestartInfo;
  while (GetFileInformationByHandleEx(folder, kind, buffer, sizeof buffer)) {
    kind = FileFullDirectoryInfo;
    for (const unsigned char* at = buffer;;) {
      const auto* info = reinterpret_cast<const FILE_FULL_DIR_INFO*>(at);
      const std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") names.push_back(name);
      if (info->NextEntryOffset == 0) break;
      at += info->NextEntryOffset;
    }
  }
  return names;
}

// Removes a file, a link or a folder with everything in it; a link is removed as the link it is, its target left
// alone. Read-only entries go too: the folder and all in it belong to this run.
bool RemoveEntry(const std::wstring& path) {
  const UniqueHandle entry = OpenEntry(path);
  FILE_BASIC_INFO basic{};
  if (!entry || !GetFileInformationByHandleEx(entry.get(), FileBasicInfo, &basic, sizeof basic)) return false;
  const DWORD attributes = basic.FileAttributes;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    for (const std::wstring& name : EntriesOf(entry.get())) RemoveEntry(path + L"\\" + name);
  }
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    basic.FileAttributes = attributes & ~FILE_ATTRIBUTE_READONLY;
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(entry.get(), FileBasicInfo, &basic, sizeof basic);
  }
  // Deleted when the handle closes, just below.
  FILE_DISPOSITION_INFO disposition{TRUE};
  return SetFileInformationByHandle(entry.get(), FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

}  // namespace

ReportFolder::ReportFolder() {
  // GetTempPathW gives the folder with its closing backslash.
  const std::wstring temp = GrowingBuffer([](wchar_t* buffer, DWORD size) { return GetTempPathW(size, buffer); });
  if (!temp.empty()) path_ = MakeFolderIn(temp);
  if (path_.empty()) {
    const std::wstring local_temp = LocalTempFolder();
    if (!local_temp.empty()) path_ = MakeFolderIn(local_temp);
  }
}

ReportFolder::~ReportFolder() { RemoveReportFolder(path_); }

void RemoveReportFolder(const std::wstring& folder) {
  if (!folder.empty()) RemoveEntry(folder);
}

}  // namespace sondel::win32
