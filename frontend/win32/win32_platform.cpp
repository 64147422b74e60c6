#include "frontend/win32/win32_platform.h"

#include <aclapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/form1.h"
#include "frontend/win32/form1_window.h"
#include "frontend/win32/growing_buffer.h"
#include "frontend/win32/handles.h"
#include "frontend/win32/input_box.h"
#include "frontend/win32/modulo1.h"
#include "frontend/win32/report_folder.h"
#include "platform/win32/win32_text.h"

namespace sondel::win32 {
namespace {

// A process given its limit to end after TerminateProcess; it only has to be reaped.
constexpr DWORD kReapLimitMs = 5000;

class FileSource final : public ReportSource {
 public:
  explicit FileSource(UniqueHandle file) : file_(std::move(file)) {}

  std::optional<std::size_t> Read(char* buffer, std::size_t size) override {
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD));
    if (!ReadFile(file_.get(), buffer, wanted, &got, nullptr)) return std::nullopt;
    return got;
  }

  bool Close() override { return CloseHandle(file_.release()) != 0; }

 private:
  UniqueHandle file_;
};

}  // namespace

std::wstring ProgramFolder() {
  const std::wstring program =
      GrowingBuffer([](wchar_t* buffer, DWORD size) { return GetModuleFileNameW(nullptr, buffer, size); });
  return program.substr(0, program.find_last_of(L"\\/"));
}

Win32Platform::Win32Platform(std::wstring tool_program, std::wstring report_folder)
    : tool_program_(std::move(tool_program)), report_folder_(std::move(report_folder)) {}

namespace {

struct LocalFreer {
  void operator()(void* memory) const { LocalFree(memory); }
};

// A token's information of one class, in a buffer of the size it needs.
std::vector<unsigned char> TokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
  DWORD size = 0;
  GetTokenInformation(token, kind, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size == 0 || !GetTokenInformation(token, kind, buffer.data(), size, &size)) return {};
  return buffer;
}

// Whether this user owns the open file: its owner is the user, or the owner that the user's token gives the files
// it makes (the Administrators group, for an elevated administrator).
bool OwnedByThisUser(HANDLE file) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS)
    return false;
  const std::unique_ptr<void, LocalFreer> descriptor_owner(descriptor);
  HANDLE opened = nullptr;
  if (owner == nullptr || !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) return false;
  const UniqueHandle token(opened);
  const std::vector<unsigned char> user = TokenInformation(token.get(), TokenUser);
  const std::vector<unsigned char> default_owner = TokenInformation(token.get(), TokenOwner);
  return (!user.empty() && EqualSid(owner, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid)) ||
         (!default_owner.empty() && EqualSid(owner, reinterpret_cast<const TOKEN_OWNER*>(default_owner.data())->Owner));
}

}  // namespace

std::unique_ptr<ReportSource> Win32Platform::OpenReport(const std::string& path) {
  // A reparse point is opened as itself, never followed, and then refused with everything else that is no plain
  // file on a disk, and so is a file that someone else made.
  const HANDLE opened = CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return nullptr;
  UniqueHandle file(opened);
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &information) ||
      (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
      !OwnedByThisUser(file.get()))
    return nullptr;
  return std::make_unique<FileSource>(std::move(file));
}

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
  const std::wstring shown_title = Utf8ToWide(title.value_or(kApplicationTitle));
  MessageBoxW(OwnerWindow(), LoneCrToCrLf(Utf8ToWide(text)).c_str(), shown_title.c_str(), static_cast<UINT>(style));
}

std::string Win32Platform::InputBox(std::string_view prompt, std::string_view title) {
  return WideToUtf8(ShowInputBox(OwnerWindow(), LoneCrToCrLf(Utf8ToWide(prompt)), Utf8ToWide(title)));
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
  if (command_line.empty()) return false;
  std::vector<std::wstring> words;
  words.reserve(command_line.size());
  for (const std::string& word : command_line) words.push_back(Utf8ToWide(word));
  std::wstring line = QuoteCommandLine(words);

  // The tool and everything it starts run in a job of their own: they all go when the tool has ended or run past
  // its limit, and with the bar itself, whose handle is the job's last (kill on close).
  UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!job || !SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits)))
    return false;

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(state);
  PROCESS_INFORMATION started{};
  // The program is named by its full path, so nothing is looked up on the search path; CREATE_NO_WINDOW keeps a
  // console from flashing up. It starts suspended, so that it is in the job before it can start anything.
  if (!CreateProcessW(words.front().c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW | CREATE_SUSPENDED,
                      nullptr, nullptr, &startup, &started))
    return false;
  UniqueHandle process(started.hProcess);
  UniqueHandle thread(started.hThread);
  if (!AssignProcessToJobObject(job.get(), process.get())) {
    TerminateProcess(process.get(), 1);
    WaitForSingleObject(process.get(), kReapLimitMs);
    return false;
  }
  ResumeThread(thread.get());

  const DWORD wait = static_cast<DWORD>(std::min<long long>(limit.count(), INFINITE - 1));
  const bool ended = WaitForSingleObject(process.get(), wait) == WAIT_OBJECT_0;
  // Whatever of the job still runs goes now: the tool past its limit, or children it left behind.
  TerminateJobObject(job.get(), 1);
  if (!ended) {
    WaitForSingleObject(process.get(), kReapLimitMs);
    return false;
  }
  // A tool that failed may still have left a report behind: only its own word that it worked counts.
  DWORD exit_code = 1;
  return GetExitCodeProcess(process.get(), &exit_code) && exit_code == 0;
}

std::optional<std::size_t> Win32Platform::ShowPopupMenu(const Menu& menu) {
  if (window_ == nullptr) return std::nullopt;
  const HWND owner = window_->handle();
  UniqueMenu popup(CreatePopupMenu());
  if (!popup) return std::nullopt;
  // Command ids are the row's index plus one, as TrackPopupMenu gives 0 for a dismissed menu.
  for (std::size_t row = 0; row < menu.items.size(); ++row) {
    const MenuItem& item = menu.items[row];
    if (item.separator()) {
      AppendMenuW(popup.get(), MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuW(popup.get(), MF_STRING, row + 1, Utf8ToWide(item.caption).c_str());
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
  if (end_status_) return;
  end_status_ = status;
  RemoveReportFolder(report_folder_);
  if (window_ != nullptr) window_->EndSoon();
}

// The menu lives only as the popup's list of items: the window is made without a menu bar.
void Win32Platform::HideMenu(const Menu&) {}

void Win32Platform::SetWindowHeight(int twips) {
  if (window_ != nullptr) window_->SetOuterHeight(twips);
}

void Win32Platform::SetWindowTop(int twips) {
  if (window_ != nullptr) window_->SetTop(twips);
}

void Win32Platform::SetWindowLeft(int twips) {
  if (window_ != nullptr) window_->SetLeft(twips);
}

std::optional<std::uint32_t> Win32Platform::WindowHandle() {
  if (window_ == nullptr || window_->handle() == nullptr) return std::nullopt;
  return WindowToHandle(window_->handle());
}

void Win32Platform::StartSettleTimer(std::chrono::milliseconds delay) {
  if (window_ != nullptr) window_->StartSettleTimer(delay);
}

bool Win32Platform::Busy() { return window_ != nullptr && window_->busy(); }

bool Win32Platform::SetAddressCaption(std::string_view caption) {
  if (window_ == nullptr) return false;
  window_->SetAddressCaption(caption);
  return true;
}

}  // namespace sondel::win32
