#include "capture/capture_address.h"

#include "reports/report_folder_rule.h"
#include "reports/report_reader.h"

namespace sondel {
namespace {

CaptureCall CallFor(Platform& platform, std::string_view report_name, std::chrono::milliseconds tool_limit) {
  std::string report = platform.ReportPath(report_name);
  return {{platform.ToolProgram(), "/Batch", report}, report, tool_limit};
}

// Byte offset where the character at `position` (counted from 1) begins, or the end of the text. Characters are
// counted as the report reader counts them, so what it kept of a line is exactly what is cut here.
std::size_t CharacterOffset(std::string_view text, std::size_t position) {
  CharacterBoundaries boundaries;
  std::size_t started = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (boundaries.StartsCharacter(text[at]) && ++started == position) return at;
  }
  return text.size();
}

}  // namespace

CaptureCall StartupCall(Platform& platform) { return CallFor(platform, kStartupReportName, kStartupToolLimit); }
CaptureCall RefreshCall(Platform& platform) { return CallFor(platform, kRefreshReportName, kRefreshToolLimit); }

std::string AddressText(std::string_view line) {
  const std::size_t begin = CharacterOffset(line, kAddressFirstCharacter);
  const std::size_t end = CharacterOffset(line, kAddressLastCharacter + 1);
  return std::string(line.substr(begin, end - begin));
}

bool CaptureAddress(Form1& form, Platform& platform, const CaptureCall& call) {
  // Without a private folder the tool would write wherever the empty path leads.
  if (call.report_path.empty()) return false;
  // Waiting for the tool's end is what makes its report complete before it is opened.
  if (!platform.RunProgram(call.command_line, WindowState::kShowMinimized, call.tool_limit)) return false;
  if (!platform.OpenTextFile(call.report_path)) return false;

  std::optional<std::string> line;
  for (int read = 1; read <= kAddressLine; ++read) {
    // Lines before the address's line are only counted, never kept.
    line = platform.ReadLine(read == kAddressLine ? kAddressLastCharacter : 0);
    if (!line) {
      platform.CloseTextFile();
      return false;
    }
  }
  std::string address = AddressText(*line);
  if (!platform.SetAddressCaption(address)) {
    platform.CloseTextFile();
    return false;
  }
  form.Label1 = std::move(address);

  if (!platform.CloseTextFile()) return false;
  return platform.RemoveFile(call.report_path);
}

}  // namespace sondel
