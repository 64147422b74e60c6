#include "capture/capture_address.h"

namespace sondel {
namespace {

CaptureCall CallFor(Platform& platform, std::string_view report_name) {
  std::string report = platform.ReportPath(report_name);
  return {{platform.ToolProgram(), "/Batch", report}, report};
}

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Byte offset of the code point that starts `count` code points after `from`, or the end of the text.
std::size_t AdvanceCodePoints(std::string_view text, std::size_t from, std::size_t count) {
  std::size_t at = from;
  while (count > 0 && at < text.size()) {
    ++at;
    while (at < text.size() && IsContinuationByte(text[at])) ++at;
    --count;
  }
  return at;
}

}  // namespace

CaptureCall StartupCall(Platform& platform) { return CallFor(platform, kStartupReportName); }
CaptureCall RefreshCall(Platform& platform) { return CallFor(platform, kRefreshReportName); }

std::string AddressText(std::string_view line) {
  const std::size_t begin = AdvanceCodePoints(line, 0, kAddressFirstCharacter - 1);
  const std::size_t end = AdvanceCodePoints(line, begin, kAddressMaxCharacters);
  return std::string(line.substr(begin, end - begin));
}

bool CaptureAddress(Form1& form, Platform& platform, const std::vector<std::string>& command_line,
                    const std::string& report_path) {
  // Waiting for the tool's end is what makes its report complete before it is opened.
  if (!platform.RunProgram(command_line, WindowState::kShowMinimized, kToolTimeLimit)) return false;
  if (!platform.OpenTextFile(report_path)) return false;

  std::optional<std::string> line;
  for (int read = 0; read < kAddressLine; ++read) {
    line = platform.ReadLine();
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
  return platform.RemoveFile(report_path);
}

void Timer1_Timer(Form1& form, Platform& platform) {
  // A failed refresh is silent: the bar keeps its text and the next tick starts afresh.
  const CaptureCall call = RefreshCall(platform);
  CaptureAddress(form, platform, call.command_line, call.report_path);
}

}  // namespace sondel
