#include "tests/fake_platform.h"

#include <gtest/gtest.h>

namespace sondel::test_support {
namespace {

FakePlatform* current = nullptr;

std::string Joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) {
    if (!text.empty()) text += '|';
    text += part;
  }
  return text;
}

}  // namespace

FakePlatform::FakePlatform() { current = this; }
FakePlatform::~FakePlatform() {
  EXPECT_FALSE(file_open_) << "a text file was left open";
  current = nullptr;
}

FakePlatform& FakePlatform::Current() {
  if (current == nullptr) throw std::logic_error("no FakePlatform alive");
  return *current;
}

std::string CallName(const std::string& call) { return call.substr(0, call.find('(')); }

std::vector<std::string> FakePlatform::CallsNamed(std::string_view name) const {
  std::vector<std::string> found;
  for (const std::string& call : calls) {
    if (CallName(call) == name) found.push_back(call);
  }
  return found;
}

void FakePlatform::Record(std::string call) {
  EXPECT_FALSE(end_status.has_value()) << "called after EndProgram: " << call;
  calls.push_back(std::move(call));
}

void FakePlatform::ShowMessage(std::string_view text, MessageStyle style, std::optional<std::string_view> title) {
  Record("ShowMessage(" + Joined({text, std::to_string(static_cast<int>(style)), title.value_or("<none>")}) + ")");
  const BusyCount::Scope open(open_);
  if (during_message) during_message();
}

std::string FakePlatform::InputBox(std::string_view prompt, std::string_view title, std::size_t max_length) {
  Record("InputBox(" + Joined({prompt, title, std::to_string(max_length)}) + ")");
  const BusyCount::Scope open(open_);
  if (during_input_box) during_input_box();
  if (input_answers.empty()) {
    ADD_FAILURE() << "InputBox asked more often than the test scripted";
    return {};
  }
  std::string answer = std::move(input_answers.front());
  input_answers.pop_front();
  return answer;
}

bool FakePlatform::SetClipboardText(std::string_view text) {
  Record("SetClipboardText(" + std::string(text) + ")");
  if (clipboard_succeeds) clipboard = text;
  return clipboard_succeeds;
}

bool FakePlatform::RunProgram(const std::vector<std::string>& command_line, WindowState state,
                              std::chrono::milliseconds limit) {
  std::string words;
  for (const std::string& word : command_line) words += (words.empty() ? "" : " ") + word;
  Record("RunProgram(" + Joined({words, std::to_string(static_cast<int>(state)), std::to_string(limit.count())}) + ")");
  if (during_run) during_run();
  return run_succeeds;
}

bool FakePlatform::OpenTextFile(const std::string& path) {
  Record("OpenTextFile(" + path + ")");
  EXPECT_FALSE(file_open_) << "a second text file opened";
  if (!open_succeeds) return false;
  file_open_ = true;
  next_line_ = 0;
  return true;
}

std::optional<std::string> FakePlatform::ReadLine(std::size_t keep_characters) {
  Record("ReadLine(" + std::to_string(keep_characters) + ")");
  EXPECT_TRUE(file_open_) << "read without an open file";
  if (next_line_ >= report_lines.size()) return std::nullopt;
  return report_lines[next_line_++];
}

bool FakePlatform::CloseTextFile() {
  Record("CloseTextFile()");
  EXPECT_TRUE(file_open_) << "closed without an open file";
  file_open_ = false;
  return close_succeeds;
}

bool FakePlatform::RemoveFile(const std::string& path) {
  Record("RemoveFile(" + path + ")");
  return remove_succeeds;
}

std::optional<std::size_t> FakePlatform::ShowPopupMenu(const PopupMenu& menu) {
  Record("ShowPopupMenu(" + std::string(menu.name) + ")");
  popup_rows.assign(menu.rows.begin(), menu.rows.end());
  const BusyCount::Scope open(open_);
  if (during_popup_menu) during_popup_menu();
  if (popup_answers.empty()) {
    ADD_FAILURE() << "ShowPopupMenu called more often than the test scripted";
    return std::nullopt;
  }
  const std::optional<std::size_t> answer = popup_answers.front();
  popup_answers.pop_front();
  return answer;
}

void FakePlatform::EndProgram(int status) {
  Record("EndProgram(" + std::to_string(status) + ")");
  end_status = status;
}

void FakePlatform::HideMenu(const PopupMenu& menu) { Record("HideMenu(" + std::string(menu.name) + ")"); }
void FakePlatform::SetWindowHeight(int twips) { Record("SetWindowHeight(" + std::to_string(twips) + ")"); }
void FakePlatform::SetWindowTop(int twips) { Record("SetWindowTop(" + std::to_string(twips) + ")"); }
void FakePlatform::SetWindowLeft(int twips) { Record("SetWindowLeft(" + std::to_string(twips) + ")"); }

std::optional<std::uint32_t> FakePlatform::WindowHandle() {
  Record("WindowHandle()");
  return window_handle;
}

void FakePlatform::StartSettleTimer(std::chrono::milliseconds delay) {
  Record("StartSettleTimer(" + std::to_string(delay.count()) + ")");
}

bool FakePlatform::Busy() {
  Record("Busy()");
  return busy || open_.any();
}

bool FakePlatform::SetAddressCaption(std::string_view caption) {
  Record("SetAddressCaption(" + std::string(caption) + ")");
  return caption_succeeds;
}

std::string FakePlatform::ToolProgram() { return "/opt/sondel/bin/winipcfg"; }
std::string FakePlatform::ReportPath(std::string_view name) {
  return report_folder.empty() ? std::string() : report_folder + "/" + std::string(name);
}

std::optional<Flag16> FakePlatform::RecordSetTopmost(std::uint32_t handle, Flag16 topmost) {
  Record("SetTopmost(" + Joined({std::to_string(handle), std::to_string(topmost)}) + ")");
  return topmost_result;
}

std::optional<std::int32_t> FakePlatform::RecordShellOpen(std::string_view target) {
  Record("ShellOpen(" + std::string(target) + ")");
  return shell_result;
}

bool FakeStartUpSteps::ClaimDesktop() {
  platform_.Record("ClaimDesktop()");
  return claim_succeeds;
}

void FakeStartUpSteps::SayOnStandardError(std::string_view line) {
  platform_.Record("SayOnStandardError(" + std::string(line) + ")");
}

bool FakeStartUpSteps::MakeReportFolder() {
  platform_.Record("MakeReportFolder()");
  return folder_succeeds;
}

bool FakeStartUpSteps::BuildWindow() {
  platform_.Record("BuildWindow()");
  return window_succeeds;
}

void FakeStartUpSteps::SubscribeAddressChanges() { platform_.Record("SubscribeAddressChanges()"); }
void FakeStartUpSteps::Show() { platform_.Record("Show()"); }

void FakeStartUpSteps::StartTimer1(std::chrono::milliseconds first_tick) {
  platform_.Record("StartTimer1(" + std::to_string(first_tick.count()) + ")");
}

void FakeStartUpSteps::OnceShown(std::function<void()> later) {
  platform_.Record("OnceShown()");
  later();
}

void FakeStartUpSteps::StartAddressWatch() { platform_.Record("StartAddressWatch()"); }
void FakeStartUpSteps::RemoveAbandonedReportFolders() { platform_.Record("RemoveAbandonedReportFolders()"); }
void FakeStartUpSteps::SetWindowIcon() { platform_.Record("SetWindowIcon()"); }

}  // namespace sondel::test_support

namespace sondel {

std::optional<Flag16> SetTopmost(std::uint32_t window_handle, Flag16 topmost) {
  return test_support::FakePlatform::Current().RecordSetTopmost(window_handle, topmost);
}

std::optional<std::int32_t> ShellOpen(std::string_view target) {
  return test_support::FakePlatform::Current().RecordShellOpen(target);
}

}  // namespace sondel
