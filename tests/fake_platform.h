#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/form1.h"
#include "handlers/start_up.h"
#include "platform/busy_count.h"
#include "platform/modulo1.h"
#include "platform/platform.h"

namespace sondel::test_support {

// Records every platform call in order, as "Name(arg|arg)", and answers from a script that the test sets up.
// A modal call that the test left unscripted fails the test. While a fake lives it also answers the Modulo1
// procedures, which are free functions in the real program.
class FakePlatform final : public Platform {
 public:
  FakePlatform();
  ~FakePlatform() override;
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  static FakePlatform& Current();

  // The script.
  std::string report_folder = "/run/sondel-test";  // empty: no private folder could be had
  bool run_succeeds = true;
  bool open_succeeds = true;
  std::vector<std::string> report_lines = {"1", "2", "3", "4", "5", "        IP Address. . . . . . :198.51.100.7"};
  bool caption_succeeds = true;
  bool close_succeeds = true;
  bool remove_succeeds = true;
  bool clipboard_succeeds = true;
  std::deque<std::string> input_answers;
  // Run while the box or menu is "open", when the fake counts as busy, as a real one does: e.g. a tick falling due.
  std::function<void()> during_input_box;
  std::function<void()> during_message;
  std::function<void()> during_popup_menu;
  // Run while the tool "runs": e.g. the clock moving on.
  std::function<void()> during_run;
  std::deque<std::optional<std::size_t>> popup_answers;
  // The rows of the last popup menu shown.
  std::vector<std::string> popup_rows;
  std::optional<std::uint32_t> window_handle = 0x2a00007u;
  std::optional<Flag16> topmost_result = kTrue;
  std::optional<std::int32_t> shell_result = 42;
  bool busy = false;  // busy besides the fake's own boxes and menu: e.g. a capture under way

  // What happened.
  std::vector<std::string> calls;
  std::vector<std::string> CallsNamed(std::string_view name) const;
  std::optional<int> end_status;
  std::string clipboard;

  void ShowMessage(std::string_view text, MessageStyle style, std::optional<std::string_view> title) override;
  std::string InputBox(std::string_view prompt, std::string_view title, std::size_t max_length) override;
  bool SetClipboardText(std::string_view text) override;
  bool RunProgram(const std::vector<std::string>& command_line, WindowState state,
                  std::chrono::milliseconds limit) override;
  bool OpenTextFile(const std::string& path) override;
  std::optional<std::string> ReadLine(std::size_t keep_characters) override;
  bool CloseTextFile() override;
  bool RemoveFile(const std::string& path) override;
  std::optional<std::size_t> ShowPopupMenu(const PopupMenu& menu) override;
  void EndProgram(int status) override;
  void HideMenu(const PopupMenu& menu) override;
  void SetWindowHeight(int twips) override;
  void SetWindowTop(int twips) override;
  void SetWindowLeft(int twips) override;
  std::optional<std::uint32_t> WindowHandle() override;
  void StartSettleTimer(std::chrono::milliseconds delay) override;
  bool Busy() override;
  bool SetAddressCaption(std::string_view caption) override;
  std::string ToolProgram() override;
  std::string ReportPath(std::string_view name) override;

  std::optional<Flag16> RecordSetTopmost(std::uint32_t handle, Flag16 topmost);
  std::optional<std::int32_t> RecordShellOpen(std::string_view target);
  // Also for the other fakes, so that every call lands in one order.
  void Record(std::string call);

 private:
  BusyCount open_;  // the fake's own boxes and menu that are open
  std::size_t next_line_ = 0;
  bool file_open_ = false;
};

// A front end's start-up steps, recorded among the platform's calls. Its clock stands still unless a test moves it.
class FakeStartUpSteps final : public StartUpSteps {
 public:
  explicit FakeStartUpSteps(FakePlatform& platform) : platform_(platform) {}

  // The script.
  bool claim_succeeds = true;
  bool folder_succeeds = true;
  bool window_succeeds = true;
  std::chrono::steady_clock::time_point now{};

  bool ClaimDesktop() override;
  void SayOnStandardError(std::string_view line) override;
  bool MakeReportFolder() override;
  bool BuildWindow() override;
  void SubscribeAddressChanges() override;
  void Show() override;
  void StartTimer1(std::chrono::milliseconds first_tick) override;
  // Runs `later` at once, after recording the call.
  void OnceShown(std::function<void()> later) override;
  void StartAddressWatch() override;
  void RemoveAbandonedReportFolders() override;
  void SetWindowIcon() override;
  std::chrono::steady_clock::time_point Now() override { return now; }

 private:
  FakePlatform& platform_;
};

// The name of a call as the fake records it, e.g. "ReadLine" for "ReadLine(0)".
std::string CallName(const std::string& call);

}  // namespace sondel::test_support
