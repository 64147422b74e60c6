#include "frontend/win32/win32_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/form1.h"
#include "frontend/win32/form1_window.h"
#include "frontend/win32/handles.h"
#include "frontend/win32/input_box.h"
#include "frontend/win32/modulo1_system_calls.h"
#include "system/folder_removal.h"
#include "system/growing_buffer.h"
#include "system/open_report.h"
#include "system/process_runner.h"
#include "system/report_folder.h"
#include "system/win32_text.h"

template class sondel::WindowPlatform<sondel::win32::Form1Window>;

namespace sondel::win32 {

std::wstring ProgramFolder() {
  const std::wstring program =
      GrowingBuffer([](wchar_t* buffer, DWORD size) { return GetModuleFileNameW(nullptr, buffer, size); });
  return program.substr(0, program.find_last_of(L"\\/"));
}

Win32Platform::Win32Platform(std::wstring tool_program, std::wstring report_folder)
    : tool_program_(std::move(tool_program)), report_folder_(std::move(report_folder)) {}

Win32Platform::Win32Platform(std::wstring tool_program) : tool_program_(std::move(tool_program)) {}

void Win32Platform::UseReportFolder(ReportFolder& report_folder) {
  report_folder_ = Utf8ToWide(report_folder.path());
  run_folder_ = &report_folder;
}

std::unique_ptr<ReportSource> Win32Platform::OpenReport(const std::string& path) { return OpenReportFile(path); }

bool Win32Platform::RemoveFile(const std::string& path) { return DeleteFileW(Utf8ToWide(path).c_str()) != 0; }

std::string Win32Platform::ToolProgram() { return WideToUtf8(tool_program_); }

std::string Win32Platform::ReportPath(std::string_view name) {
  // Without its private folder nothing is captured: an empty path fails the capture before the tool runs.
  if (report_folder_.empty()) return {};
  // A folder that the tool deleted is made again under its own name, so that refresh goes on; whatever else stands
  // there now (a file, a link) is no folder of ours, and nothing is captured.
  const DWORD attributes = GetFileAttributesW(report_folder_.c_str());
  const bool plain_folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
  if (!plain_folder && (attributes != INVALID_FILE_ATTRIBUTES || !CreateDirectoryW(report_folder_.c_str(), nullptr)))
    return {};
  return WideToUtf8(report_folder_) + "\\" + std::string(name);
}

HWND Win32Platform::OwnerWindow() const {
  return window_ != nullptr && IsWindowVisible(window_->handle()) ? window_->handle() : nullptr;
}

void Win32Platform::ShowMessage(std::string_view text, MessageStyle style, std::optional<std::string_view> title) {
  const BusyCount::Scope busy(busy_);
  const std::wstring shown_title = Utf8ToWide(title.value_or(kApplicationTitle));
  MessageBoxW(OwnerWindow(), LoneCrToCrLf(Utf8ToWide(text)).c_str(), shown_title.c_str(), static_cast<UINT>(style));
}

std::string Win32Platform::InputBox(std::string_view prompt, std::string_view title, std::size_t max_length) {
  const BusyCount::Scope busy(busy_);
  return WideToUtf8(ShowInputBox(OwnerWindow(), LoneCrToCrLf(Utf8ToWide(prompt)), Utf8ToWide(title), max_length));
}

bool Win32Platform::SetClipboardText(std::string_view text) {
  // The window becomes the clipboard's owner; another program holding the clipboard open makes this fail.
  if (window_ == nullptr || !OpenClipboard(window_->handle())) return false;
  const std::wstring wide = Utf8ToWide(text);
  bool done = false;
  if (EmptyClipboard()) {
    const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
      if (void* target = GlobalLock(memory)) {
        std::memcpy(target, wide.c_str(), bytes);
        GlobalUnlock(memory);
        done = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
      }
      // Once set, the memory belongs to the clipboard.
      if (!done) GlobalFree(memory);
    }
  }
  CloseClipboard();
  return done;
}

bool Win32Platform::RunProgram(const std::vector<std::string>& command_line, WindowState state,
                               std::chrono::milliseconds limit) {
  const BusyCount::Scope busy(busy_);
  return RunAndWait(command_line, limit, state);
}

std::optional<std::size_t> Win32Platform::ShowPopupMenu(const PopupMenu& menu) {
  if (window_ == nullptr) return std::nullopt;
  const BusyCount::Scope busy(busy_);
  const HWND owner = window_->handle();
  UniqueMenu popup(CreatePopupMenu());
  if (!popup) return std::nullopt;
  // Command ids are the row's index plus one, as TrackPopupMenu gives 0 for a dismissed menu.
  for (std::size_t row = 0; row < menu.rows.size(); ++row) {
    if (IsSeparatorRow(menu.rows[row])) {
      AppendMenuW(popup.get(), MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuW(popup.get(), MF_STRING, row + 1, Utf8ToWide(menu.rows[row]).c_str());
    }
  }
  // Without the foreground the menu would not close on a click elsewhere; WM_NULL lets it go on a second try.
  SetForegroundWindow(owner);
  POINT pointer{};
  GetCursorPos(&pointer);
  const BOOL chosen = TrackPopupMenu(popup.get(), TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON,
                                     pointer.x, pointer.y, 0, owner, nullptr);
  PostMessageW(owner, WM_NULL, 0, 0);
  // A click outside closes the menu and stays queued for the control under the pointer: on "Esci" or "File" it
  // would act, where closing the menu is all it may do. A later click finds the queue empty and works as usual.
  MSG queued{};
  while (PeekMessageW(&queued, owner, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
  }
  if (chosen <= 0) return std::nullopt;
  return static_cast<std::size_t>(chosen - 1);
}

void Win32Platform::EndProgram(int status) {
  if (!NoteEnd(status)) return;
  // Now, not at the program's end: the end of a session may not wait for that.
  if (run_folder_ != nullptr) {
    run_folder_->Remove();
  } else {
    RemoveReportFolder(report_folder_);
  }
  if (window_ != nullptr) window_->EndSoon();
}

std::optional<std::uint32_t> Win32Platform::WindowHandle() {
  if (window_ == nullptr || window_->handle() == nullptr) return std::nullopt;
  return WindowToHandle(window_->handle());
}

bool Win32Platform::SetAddressCaption(std::string_view caption) {
  if (window_ == nullptr) return false;
  window_->SetAddressCaption(caption);
  return true;
}

}  // namespace sondel::win32
