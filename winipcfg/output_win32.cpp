// Windows output: a same-folder temporary file made with CREATE_NEW and moved over the report with
// MOVEFILE_REPLACE_EXISTING; a device (NUL, CON) or a pipe written where it is; console text as UTF-16, redirected
// text as UTF-8 bytes.

#include <windows.h>

#include <string>

#include "system/unique_handle.h"
#include "system/win32_text.h"
#include "winipcfg/system.h"

namespace winipcfg {
namespace {

constexpr int kNameAttempts = 16;

std::string SystemMessage(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message =
      length > 0 ? sondel::win32::WideToUtf8(std::wstring_view(text, length)) : "error " + std::to_string(code);
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
    message.pop_back();
  }
  return message;
}

bool WriteAll(HANDLE handle, std::string_view text) {
  while (!text.empty()) {
    const DWORD chunk = text.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(text.size());
    DWORD written = 0;
    if (!WriteFile(handle, text.data(), chunk, &written, nullptr) || written == 0) return false;
    text.remove_prefix(written);
  }
  return true;
}

// A missing handle (a program started without a console or redirection) is no write error: nobody is reading.
bool WriteTo(DWORD which, std::string_view text) {
  const HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return true;
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    const std::wstring wide = sondel::win32::Utf8ToWide(text);
    DWORD written = 0;
    return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) &&
           written == wide.size();
  }
  return WriteAll(handle, text);
}

// What is at `target` when it is not a plain file to replace: a device or pipe is written where it is (true, with
// `done` set); a folder or a read-only file is refused (true, `done` false, `error` set). False: nothing of the
// kind is there, and the report replaces whatever file is.
bool WroteOrRefusedInPlace(const std::wstring& target, std::string_view content, bool& done, std::string& error) {
  // No access asked: this only looks at what is there, and a file in use by others opens too.
  sondel::win32::UniqueHandle found = sondel::win32::OpenedFile(
      CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!found) return false;
  const DWORD type = GetFileType(found.get());
  if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
    found.reset();
    const sondel::win32::UniqueHandle device = sondel::win32::OpenedFile(CreateFileW(
        target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    done = device && WriteAll(device.get(), content);
    if (!done) error = SystemMessage(GetLastError());
    return true;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(found.get(), &information)) return false;
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error = "it is a folder";
  } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    error = "the file is read-only";
  } else {
    return false;
  }
  done = false;
  return true;
}

}  // namespace

bool WriteReportFile(const std::string& path, std::string_view content, std::string& error) {
  const std::wstring target = sondel::win32::Utf8ToWide(path);
  if (bool done = false; WroteOrRefusedInPlace(target, content, done, error)) return done;
  const std::size_t separator = target.find_last_of(L"\\/:");
  const std::wstring folder = separator == std::wstring::npos ? std::wstring() : target.substr(0, separator + 1);

  std::wstring temporary;
  sondel::win32::UniqueHandle file;
  DWORD failure = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < kNameAttempts && !file; ++attempt) {
    temporary = folder + L"~winipcfg-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(attempt) + L".tmp";
    // CREATE_NEW never opens a file that is already there.
    const HANDLE created =
        CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created != INVALID_HANDLE_VALUE) {
      file.reset(created);
    } else {
      failure = GetLastError();
      if (failure != ERROR_FILE_EXISTS && failure != ERROR_ALREADY_EXISTS) break;
    }
  }
  if (!file) {
    error = SystemMessage(failure);
    return false;
  }

  bool done = WriteAll(file.get(), content);
  if (!done) failure = GetLastError();
  // Closed here, not by the owner: a close that fails is a write that failed.
  if (!CloseHandle(file.release()) && done) {
    done = false;
    failure = GetLastError();
  }
  if (done && MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  if (done) failure = GetLastError();
  DeleteFileW(temporary.c_str());
  error = SystemMessage(failure);
  return false;
}

bool WriteStandardOutput(std::string_view text, std::string& error) {
  if (WriteTo(STD_OUTPUT_HANDLE, text)) return true;
  error = SystemMessage(GetLastError());
  return false;
}

void WriteStandardError(std::string_view text) { WriteTo(STD_ERROR_HANDLE, text); }

}  // namespace winipcfg
