#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"

namespace sondel::win32::test_support {

using sondel::test_support::TempFolder;

std::string ReadFile(const std::filesystem::path& path);

// Whether the probe's /Handles listing holds this handle value as an object of this kind ("Event", "File"): a
// handle inherited keeps its value.
bool ListsHandle(const std::string& listing, HANDLE handle, const std::string& kind);

// What a test saw of a dialog box of this process: its title, and its controls in order.
struct SeenDialog {
  std::wstring title;
  struct Control {
    std::wstring class_name;
    std::wstring text;
    LONG style;
    bool shows_icon;  // a static control that holds an icon
  };
  std::vector<Control> controls;

  std::vector<std::wstring> TextsOf(const std::wstring& class_name) const;
  std::size_t CountOf(const std::wstring& class_name) const;
};

// Waits on a thread of its own for a dialog box of this process to show, reads it, then lets `act` close it (the
// thread that opened it stays inside its modal loop meanwhile). get() gives what was seen, or fails the test
// when no box came within the limit.
class DialogDriver {
 public:
  using Action = std::function<void(HWND dialog)>;
  explicit DialogDriver(Action act, const wchar_t* class_name = L"#32770");
  ~DialogDriver();
  SeenDialog get();

 private:
  std::promise<SeenDialog> seen_;
  std::future<SeenDialog> result_;
  std::thread thread_;
};

// Closes, from a thread of its own, each message box that this process shows while it lives, and keeps what each
// said: a box that no test expects would otherwise hold its test in the box's modal loop for ever.
class BoxCloser {
 public:
  BoxCloser();
  ~BoxCloser();
  BoxCloser(const BoxCloser&) = delete;
  BoxCloser& operator=(const BoxCloser&) = delete;
  // The texts of the boxes closed so far, one line each.
  std::vector<std::wstring> Closed();

 private:
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<std::wstring> closed_;
  std::thread thread_;
};

// Actions for DialogDriver.
void PressButton(HWND dialog, int id);
void TypeAndPress(HWND dialog, int edit_id, const std::wstring& text, int button_id);

// Runs the thread's messages until `done` or the limit; true when `done` came true.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

// The folder of the running test program, where the build puts winipcfg.exe and probe_tool.exe beside it.
std::filesystem::path TestProgramFolder();

// The platform speaks UTF-8; the tests build their paths with std::filesystem.
std::string PathToUtf8(const std::filesystem::path& path);
std::filesystem::path Utf8ToPath(const std::string& text);

}  // namespace sondel::win32::test_support
