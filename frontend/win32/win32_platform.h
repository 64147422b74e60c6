#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "platform/window_platform.h"
#include "system/report_folder.h"

namespace sondel::win32 {

class Form1Window;
}  // namespace sondel::win32

extern template class sondel::WindowPlatform<sondel::win32::Form1Window>;

namespace sondel::win32 {

// The tool is looked for beside the running program, never on the search path or in the current folder.
std::wstring ProgramFolder();
inline constexpr wchar_t kToolFileName[] = L"winipcfg.exe";

// Platform services of the bar on Windows. Window operations go to the attached Form1 window. Not final: the window
// tests give the tool more time than the bar does.
class Win32Platform : public WindowPlatform<Form1Window> {
 public:
  // Reports go into a plain folder, removed with what it holds when the program ends.
  Win32Platform(std::wstring tool_program, std::wstring report_folder);
  // Reports go into the run's report folder once UseReportFolder has given it; until then no capture runs.
  explicit Win32Platform(std::wstring tool_program);
  void UseReportFolder(ReportFolder& report_folder);

  void ShowMessage(std::string_view text, MessageStyle style, std::optional<std::string_view> title) override;
  std::string InputBox(std::string_view prompt, std::string_view title, std::size_t max_length) override;
  bool SetClipboardText(std::string_view text) override;
  bool RunProgram(const std::vector<std::string>& command_line, WindowState state,
                  std::chrono::milliseconds limit) override;
  std::optional<std::size_t> ShowPopupMenu(const PopupMenu& menu) override;
  void EndProgram(int status) override;
  std::optional<std::uint32_t> WindowHandle() override;
  bool SetAddressCaption(std::string_view caption) override;
  bool RemoveFile(const std::string& path) override;
  std::string ToolProgram() override;
  std::string ReportPath(std::string_view name) override;

 protected:
  std::unique_ptr<ReportSource> OpenReport(const std::string& path) override;

 private:
  HWND OwnerWindow() const;

  std::wstring tool_program_;
  std::wstring report_folder_;
  ReportFolder* run_folder_ = nullptr;
};

}  // namespace sondel::win32
