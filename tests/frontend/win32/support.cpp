#include "support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "system/win32_text.h"

namespace sondel::win32::test_support {
namespace {

constexpr auto kDialogLimit = std::chrono::seconds(15);

std::wstring TextOf(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

struct Search {
  DWORD process;
  const wchar_t* class_name;
  HWND found = nullptr;
};

BOOL CALLBACK FindDialog(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<Search*>(context);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == search->process && IsWindowVisible(window) && ClassOf(window) == search->class_name) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK CollectControl(HWND window, LPARAM context) {
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  const bool icon = (style & SS_TYPEMASK) == SS_ICON && SendMessageW(window, STM_GETICON, 0, 0) != 0;
  reinterpret_cast<SeenDialog*>(context)->controls.push_back({ClassOf(window), TextOf(window), style, icon});
  return TRUE;
}

}  // namespace

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

bool ListsHandle(const std::string& listing, HANDLE handle, const std::string& kind) {
  char value[32];
  std::snprintf(value, sizeof value, "0x%llx ", static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(handle)));
  return ("\n" + listing).find("\n" + std::string(value) + kind + "\n") != std::string::npos;
}

std::vector<std::wstring> SeenDialog::TextsOf(const std::wstring& class_name) const {
  std::vector<std::wstring> texts;
  for (const Control& control : controls)
    if (_wcsicmp(control.class_name.c_str(), class_name.c_str()) == 0) texts.push_back(control.text);
  return texts;
}

std::size_t SeenDialog::CountOf(const std::wstring& class_name) const { return TextsOf(class_name).size(); }

DialogDriver::DialogDriver(Action act, const wchar_t* class_name) : result_(seen_.get_future()) {
  thread_ = std::thread([this, act = std::move(act), class_name] {
    Search search{GetCurrentProcessId(), class_name};
    const auto deadline = std::chrono::steady_clock::now() + kDialogLimit;
    while (search.found == nullptr && std::chrono::steady_clock::now() < deadline) {
      Sleep(50);
      EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&search));
    }
    if (search.found == nullptr) {
      seen_.set_exception(std::make_exception_ptr(std::runtime_error("no dialog box showed")));
      return;
    }
    // The box takes a message only once its WM_INITDIALOG is done and its modal loop runs.
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(search.found, WM_NULL, 0, 0, SMTO_NORMAL,
                        static_cast<UINT>(std::chrono::milliseconds(kDialogLimit).count()), &ignored);
    SeenDialog seen{TextOf(search.found), {}};
    EnumChildWindows(search.found, CollectControl, reinterpret_cast<LPARAM>(&seen));
    act(search.found);
    seen_.set_value(std::move(seen));
  });
}

DialogDriver::~DialogDriver() {
  if (thread_.joinable()) thread_.join();
}

SeenDialog DialogDriver::get() {
  thread_.join();
  return result_.get();
}

BoxCloser::BoxCloser() {
  thread_ = std::thread([this] {
    while (!stopping_) {
      Search search{GetCurrentProcessId(), L"#32770"};
      EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&search));
      if (search.found != nullptr) {
        SeenDialog seen{TextOf(search.found), {}};
        EnumChildWindows(search.found, CollectControl, reinterpret_cast<LPARAM>(&seen));
        std::wstring said = seen.title + L":";
        for (const std::wstring& text : seen.TextsOf(L"Static"))
          if (!text.empty()) said += L" " + text;
        {
          const std::lock_guard lock(mutex_);
          closed_.push_back(said);
        }
        // The message box's only button, or its Cancel: either ends the box.
        PressButton(search.found, IDOK);
        PressButton(search.found, IDCANCEL);
        // Gone before the next look, so that one box counts once.
        for (int tries = 0; tries < 100 && IsWindow(search.found) && IsWindowVisible(search.found); ++tries) Sleep(20);
      }
      Sleep(50);
    }
  });
}

BoxCloser::~BoxCloser() {
  stopping_ = true;
  thread_.join();
}

std::vector<std::wstring> BoxCloser::Closed() {
  const std::lock_guard lock(mutex_);
  return closed_;
}

void PressButton(HWND dialog, int id) { PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

void TypeAndPress(HWND dialog, int edit_id, const std::wstring& text, int button_id) {
  SendMessageW(GetDlgItem(dialog, edit_id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  PressButton(dialog, button_id);
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(10);
  }
  return true;
}

std::filesystem::path TestProgramFolder() {
  wchar_t program[MAX_PATH * 4];
  GetModuleFileNameW(nullptr, program, MAX_PATH * 4);
  return std::filesystem::path(program).parent_path();
}

std::string PathToUtf8(const std::filesystem::path& path) { return WideToUtf8(path.native()); }
std::filesystem::path Utf8ToPath(const std::string& text) { return std::filesystem::path(Utf8ToWide(text)); }

}  // namespace sondel::win32::test_support
