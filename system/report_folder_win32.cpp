#include "system/report_folder.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <shlobj.h>

#include <algorithm>
#include <random>
#include <string_view>
#include <vector>

#include "reports/report_folder_rule.h"
#include "system/folder_removal.h"
#include "system/growing_buffer.h"
#include "system/open_report.h"
#include "system/unique_handle.h"
#include "system/win32_text.h"

namespace sondel {

using namespace win32;

namespace {

// The names that MakeFolderIn gives: the prefix and 16 lowercase hexadecimal digits.
constexpr std::size_t kRandomDigits = 16;
// A sweep looks at no more than this many folders named like a bar's, so that a temporary folder full of them
// holds up the bar for a fraction of a second at most; the rest wait for the starts that follow.
constexpr std::size_t kFoldersLookedAtPerStart = 100;

bool IsReportFolderName(const std::wstring& name) {
  const std::string narrow = WideToUtf8(name);
  if (narrow.size() != kReportFolderPrefix.size() + kRandomDigits || !narrow.starts_with(kReportFolderPrefix))
    return false;
  return std::all_of(narrow.begin() + kReportFolderPrefix.size(), narrow.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::wstring PathIn(const std::wstring& folder, std::string_view name) { return folder + L"\\" + Utf8ToWide(name); }

// FOLDERID_LocalAppData, spelled out: the import library's definition comes in one object with every GUID it knows,
// some 36 KB that the program would carry for this one.
constexpr KNOWNFOLDERID kLocalAppData{0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};

// Opens a folder entry itself, never what a junction or symbolic link names. No one else may delete or rename it
// while it is open, so a folder being emptied can't be swapped for a link meanwhile.
UniqueHandle OpenEntry(const std::wstring& path) {
  return OpenedFile(CreateFileW(path.c_str(),
                                DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | FILE_LIST_DIRECTORY,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// Opens a plain file to delete it, shared with no one: that fails while anyone else has it open, a running bar
// its marker above all. Never a folder or a link.
UniqueHandle OpenFileAlone(const std::wstring& path) {
  UniqueHandle file =
      OpenedFile(CreateFileW(path.c_str(), GENERIC_READ | DELETE | FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  FILE_BASIC_INFO basic{};
  if (!file || !GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic) ||
      (basic.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
    return nullptr;
  return file;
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

// Marks an open entry to be deleted when its handle closes, a read-only one too.
bool DeleteOnClose(HANDLE entry) {
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(entry, FileBasicInfo, &basic, sizeof basic)) return false;
  if ((basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    basic.FileAttributes &= ~FILE_ATTRIBUTE_READONLY;
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic);
  }
  FILE_DISPOSITION_INFO disposition{TRUE};
  return SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// The full path of an open entry, as the system names it now.
std::wstring FinalPath(HANDLE entry) {
  return GrowingBuffer([entry](wchar_t* buffer, DWORD size) {
    return GetFinalPathNameByHandleW(entry, buffer, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  });
}

// Whether an entry opened by its name inside a folder (whose full path is given) is that entry itself. On Windows a
// link opens as itself; under Wine a Unix symbolic link is no reparse point, and opening one opens what it names.
bool IsEntryOf(HANDLE entry, const std::wstring& folder_path, const std::wstring& name) {
  const std::wstring expected = folder_path + L"\\" + name;
  return !folder_path.empty() &&
         CompareStringOrdinal(FinalPath(entry).c_str(), -1, expected.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// Removes an open file, link or folder with everything in it; a link is removed as the link it is, its target left
// alone. Read-only entries go too: the folder and all in it belong to this run.
bool RemoveOpened(HANDLE entry, const std::wstring& path) {
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(entry, FileBasicInfo, &basic, sizeof basic)) return false;
  if ((basic.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == FILE_ATTRIBUTE_DIRECTORY) {
    const std::wstring folder_path = FinalPath(entry);
    for (const std::wstring& name : EntriesOf(entry)) {
      const UniqueHandle inner = OpenEntry(path + L"\\" + name);
      if (inner && IsEntryOf(inner.get(), folder_path, name)) RemoveOpened(inner.get(), path + L"\\" + name);
    }
  }
  // Deleted when the handle closes.
  return DeleteOnClose(entry);
}

bool RemoveEntry(const std::wstring& path) {
  const UniqueHandle entry = OpenEntry(path);
  return entry && RemoveOpened(entry.get(), path);
}

// The marker of a new folder, with its text, held open for the run: others may read it, but none may write, rename
// or delete it, so that the folder can be neither deleted nor moved meanwhile.
UniqueHandle MakeMarkerIn(const std::wstring& folder) {
  UniqueHandle marker = OpenedFile(CreateFileW(PathIn(folder, kReportFolderMarkerName).c_str(), GENERIC_WRITE,
                                               FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  const auto size = static_cast<DWORD>(kReportFolderMarkerText.size());
  DWORD written = 0;
  if (!marker || !WriteFile(marker.get(), kReportFolderMarkerText.data(), size, &written, nullptr) || written != size)
    return nullptr;
  return marker;
}

// kRandomDigits lowercase hexadecimal digits, written out here rather than by swprintf, whose formatting of every
// type, floating point included, would be most of the program's C library.
std::wstring RandomHexDigits(std::random_device& random) {
  constexpr wchar_t kHex[] = L"0123456789abcdef";
  std::wstring digits;
  for (unsigned value = 0; digits.size() < kRandomDigits; value >>= 4) {
    if (digits.size() % 8 == 0) value = random();
    digits += kHex[value & 0xFu];
  }
  return digits;
}

// A new folder of a random name inside `parent` (which ends in a backslash) with its marker held; no path when
// none could be made there.
std::wstring MakeFolderIn(const std::wstring& parent, UniqueHandle& marker) {
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::wstring digits = RandomHexDigits(random);
    // Creating it, not finding it, is what makes it ours: a folder that was already there is never named, and so
    // never emptied at the end.
    const std::wstring folder = parent + Utf8ToWide(kReportFolderPrefix) + digits;
    if (CreateDirectoryW(folder.c_str(), nullptr)) {
      marker = MakeMarkerIn(folder);
      if (marker) return folder;
      RemoveEntry(folder);
      return {};
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

// The user's own local temporary folder, found from the profile rather than from TEMP or TMP, which may name a
// folder that is missing or read-only. It is made when the profile still lacks it.
std::wstring LocalTempFolder() {
  PWSTR local = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(kLocalAppData, KF_FLAG_DEFAULT, nullptr, &local)))
    folder = std::wstring(local) + L"\\Temp\\";
  CoTaskMemFree(local);
  if (!folder.empty()) CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

// GetTempPathW gives the folder with its closing backslash.
std::wstring TempFolder() {
  return GrowingBuffer([](wchar_t* buffer, DWORD size) { return GetTempPathW(size, buffer); });
}

// What a marker holds, up to one byte more than the marker text, so that a longer file never reads as it.
std::string MarkerText(HANDLE marker) {
  std::string text(kReportFolderMarkerText.size() + 1, '\0');
  DWORD read = 0;
  if (!ReadFile(marker, text.data(), static_cast<DWORD>(text.size()), &read, nullptr)) return {};
  text.resize(read);
  return text;
}

// Removes the folder when it is a killed bar's, whole, and otherwise leaves it whole. Everything in it is opened
// first, each shared with no one, before anything is deleted; then the files go, the marker last, so that a removal
// cut short leaves the marker to prove the folder again at the next start, and the folder goes once it is empty.
void RemoveIfAbandoned(const std::wstring& parent_path, const std::wstring& parent, const std::wstring& name) {
  const std::wstring folder = parent + name;
  const UniqueHandle held = OpenEntry(folder);
  FILE_BASIC_INFO basic{};
  if (!held || !IsEntryOf(held.get(), parent_path, name) ||
      !GetFileInformationByHandleEx(held.get(), FileBasicInfo, &basic, sizeof basic) ||
      (basic.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != FILE_ATTRIBUTE_DIRECTORY)
    return;
  const std::vector<std::wstring> entries = EntriesOf(held.get());
  std::vector<std::string> names;
  for (const std::wstring& entry : entries) names.push_back(WideToUtf8(entry));

  const std::wstring folder_path = FinalPath(held.get());
  const auto open_alone = [&](const std::string& entry) {
    UniqueHandle file = OpenFileAlone(PathIn(folder, entry));
    if (file && !IsEntryOf(file.get(), folder_path, Utf8ToWide(entry))) file.reset();
    return file;
  };
  UniqueHandle marker = open_alone(std::string(kReportFolderMarkerName));
  if (!marker || !ProvesAbandonedReportFolder(names, MarkerText(marker.get()))) return;
  std::vector<UniqueHandle> files;
  for (const std::string& entry : names) {
    if (entry == kReportFolderMarkerName) continue;
    files.push_back(open_alone(entry));
    if (!files.back()) return;
  }
  // Nothing came in meanwhile that was not looked at.
  if (EntriesOf(held.get()) != entries) return;
  for (UniqueHandle& file : files) {
    if (!DeleteOnClose(file.get())) return;
  }
  files.clear();
  if (!DeleteOnClose(marker.get())) return;
  marker.reset();
  DeleteOnClose(held.get());
}

}  // namespace

struct ReportFolder::Held {
  std::wstring path;
  std::string utf8_path;
  UniqueHandle marker;
  bool removed = false;
};

ReportFolder::ReportFolder(std::unique_ptr<Held> held) : held_(std::move(held)) {}
ReportFolder::ReportFolder(ReportFolder&& other) noexcept = default;

std::optional<ReportFolder> ReportFolder::Make() {
  auto held = std::make_unique<Held>();
  const std::wstring temp = TempFolder();
  if (!temp.empty()) held->path = MakeFolderIn(temp, held->marker);
  if (held->path.empty()) {
    const std::wstring local_temp = LocalTempFolder();
    if (!local_temp.empty()) held->path = MakeFolderIn(local_temp, held->marker);
  }
  if (held->path.empty()) return std::nullopt;
  held->utf8_path = WideToUtf8(held->path);
  return ReportFolder(std::move(held));
}

ReportFolder::~ReportFolder() { Remove(); }

void ReportFolder::Remove() {
  if (!held_ || held_->removed) return;
  held_->removed = true;
  // The run's own marker is closed first: held, it would keep the folder from going.
  held_->marker.reset();
  RemoveReportFolder(held_->path);
}

const std::string& ReportFolder::path() const { return held_->utf8_path; }

bool ReportFolder::Intact() const {
  if (!held_ || held_->removed) return false;
  const DWORD attributes = GetFileAttributesW(held_->path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == FILE_ATTRIBUTE_DIRECTORY;
}

// A drive's colon would name a stream of the file instead.
std::optional<std::string> ReportFolder::NameOf(const std::string& path) const {
  return held_ ? ReportNameIn(held_->utf8_path, path, "\\/:") : std::nullopt;
}

std::unique_ptr<ReportSource> ReportFolder::OpenReport(const std::string& path) const {
  return NameOf(path) ? OpenReportFile(path) : nullptr;
}

bool ReportFolder::RemoveReport(const std::string& path) const {
  return NameOf(path) && DeleteFileW(Utf8ToWide(path).c_str()) != 0;
}

void ReportFolder::RemoveAbandoned() {
  std::vector<std::wstring> parents;
  for (const std::wstring& parent : {TempFolder(), LocalTempFolder()}) {
    const bool seen = std::any_of(parents.begin(), parents.end(), [&](const std::wstring& earlier) {
      return CompareStringOrdinal(earlier.c_str(), -1, parent.c_str(), -1, TRUE) == CSTR_EQUAL;
    });
    if (!parent.empty() && !seen) parents.push_back(parent);
  }
  std::size_t left = kFoldersLookedAtPerStart;
  for (const std::wstring& parent : parents) {
    const UniqueHandle listing = OpenedFile(CreateFileW(parent.c_str(), FILE_LIST_DIRECTORY,
                                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!listing) continue;
    const std::wstring parent_path = FinalPath(listing.get());
    std::vector<std::wstring> names;
    for (std::wstring& name : EntriesOf(listing.get())) {
      if (IsReportFolderName(name)) names.push_back(std::move(name));
    }
    if (names.empty()) continue;
    // From a place chosen at random, so that folders kept at one start are not the only ones looked at the next.
    const std::size_t first = std::random_device()() % names.size();
    for (std::size_t index = 0; index < names.size() && left > 0; ++index, --left)
      RemoveIfAbandoned(parent_path, parent, names[(first + index) % names.size()]);
  }
}

void win32::RemoveReportFolder(const std::wstring& folder) {
  if (!folder.empty()) RemoveEntry(folder);
}

}  // namespace sondel
