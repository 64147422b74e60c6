#pragma once

#include <optional>

#include "app/form1.h"
#include "platform/busy_count.h"
#include "platform/report_file_platform.h"
#include "system/report_folder.h"

namespace sondel {

class Form1Window;

// The platform services on Qt Widgets and X11. Boxes and the popup menu are modal; while one is open (or the tool
// runs) the platform counts as busy.
class QtPlatform final : public ReportFilePlatform {
 public:
  // Without a folder (none could be made) the first capture tries again to make one.
  explicit QtPlatform(std::optional<ReportFolder> report_folder = std::nullopt);
  // Makes the run's report folder now, where it has none yet; false when none can be had.
  bool MakeReportFolder();

  void AttachWindow(Form1Window* window) { window_ = window; }
  // The status that EndProgram asked for, once it was called; the first call decides.
  std::optional<int> EndStatus() const { return end_status_; }

  void ShowMessage(std::string_view text, MessageStyle style, std::optional<std::string_view> title) override;
  std::string InputBox(std::string_view prompt, std::string_view title, std::size_t max_length) override;
  bool SetClipboardText(std::string_view text) override;
  bool RunProgram(const std::vector<std::string>& command_line, WindowState state,
                  std::chrono::milliseconds limit) override;
  std::optional<std::size_t> ShowPopupMenu(const Menu& menu) override;
  void EndProgram(int status) override;
  void HideMenu(const Menu& menu) override;
  void SetWindowHeight(int twips) override;
  void SetWindowTop(int twips) override;
  void SetWindowLeft(int twips) override;
  std::optional<std::uint32_t> WindowHandle() override;
  void StartSettleTimer(std::chrono::milliseconds delay) override;
  bool Busy() override { return busy_.any(); }
  bool SetAddressCaption(std::string_view caption) override;
  bool RemoveFile(const std::string& path) override;
  std::string ToolProgram() override;
  std::string ReportPath(std::string_view name) override;

 protected:
  std::unique_ptr<ReportSource> OpenReport(const std::string& path) override;

 private:
  Form1Window* window_ = nullptr;
  BusyCount busy_;
  std::optional<int> end_status_;
  std::optional<ReportFolder> report_folder_;
};

}  // namespace sondel
