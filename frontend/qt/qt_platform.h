#pragma once

#include <optional>

#include "app/form1.h"
#include "platform/window_platform.h"
#include "system/report_folder.h"

namespace sondel {

class Form1Window;
extern template class WindowPlatform<Form1Window>;

// The platform services on Qt Widgets and X11. Boxes and the popup menu are modal; while one is open (or the tool
// runs) the platform counts as busy.
class QtPlatform final : public WindowPlatform<Form1Window> {
 public:
  // Without a folder (none could be made) the first capture tries again to make one.
  explicit QtPlatform(std::optional<ReportFolder> report_folder = std::nullopt);
  // Makes the run's report folder now, where it has none yet; false when none can be had.
  bool MakeReportFolder();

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
  std::optional<ReportFolder> report_folder_;
};

}  // namespace sondel
