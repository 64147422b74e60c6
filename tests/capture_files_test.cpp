#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "capture/capture_address.h"
#include "platform/qt/posix_process.h"
#include "platform/standard_files.h"

namespace sondel {
namespace {

namespace fs = std::filesystem;

// Real files and real processes; only the window is absent. The tool is a small script in a temporary folder
// that copies a prepared report to the path it is given, the way the real tool writes its own.
class FilesAndProcesses : public StandardFilePlatform {
 public:
  explicit FilesAndProcesses(fs::path folder) : folder_(std::move(folder)) {}

  bool delete_refused = false;
  std::vector<std::string> captions;

  bool RunProgram(const std::vector<std::string>& command_line, WindowState, std::chrono::milliseconds limit) override {
    return RunAndWait(command_line, limit);
  }
  bool RemoveFile(const std::string& path) override { return !delete_refused && StandardFilePlatform::RemoveFile(path); }
  bool SetAddressCaption(std::string_view caption) override {
    captions.emplace_back(caption);
    return true;
  }
  std::string ToolProgram() override { return folder_ / "winipcfg"; }
  std::string ReportPath(std::string_view name) override { return folder_ / name; }

  void ShowMessage(std::string_view, MessageStyle, std::optional<std::string_view>) override { Unexpected(); }
  std::string InputBox(std::string_view, std::string_view) override { return Unexpected(), ""; }
  bool SetClipboardText(std::string_view) override { return Unexpected(), false; }
  std::optional<std::size_t> ShowPopupMenu(const Menu&) override { return Unexpected(), std::nullopt; }
  void EndProgram(int) override { Unexpected(); }
  void HideMenu(const Menu&) override { Unexpected(); }
  void SetWindowHeight(int) override { Unexpected(); }
  void SetWindowTop(int) override { Unexpected(); }
  void SetWindowLeft(int) override { Unexpected(); }
  std::optional<std::uint32_t> WindowHandle() override { return Unexpected(), std::nullopt; }

 private:
  static void Unexpected() { ADD_FAILURE() << "the capture used a service it has no business with"; }
  fs::path folder_;
};

class CaptureWithFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("sondel-capture-" + std::to_string(std::random_device{}()));
    fs::create_directory(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

  void InstallTool(const std::string& body) {
    WriteFile(folder_ / "winipcfg", "#!/bin/sh\n" + body + "\n");
    fs::permissions(folder_ / "winipcfg", fs::perms::owner_all);
  }
  // A tool that writes `report` to the path given as its last word, after checking the batch switch.
  void InstallReportingTool(const std::string& report) {
    WriteFile(folder_ / "prepared", report);
    InstallTool("[ \"$1\" = /Batch ] || exit 2\ncp \"$(dirname \"$0\")/prepared\" \"$2\"");
  }

  fs::path folder_;
};

std::string Report(const std::string& sixth, int lines = 6) {
  std::string text;
  for (int line = 1; line <= lines; ++line) text += (line == 6 ? sixth : "line " + std::to_string(line)) + "\n";
  return text;
}

std::string Digits(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += static_cast<char>('0' + i % 10);
  return text;
}

TEST_F(CaptureWithFiles, ReadsTheSixthLineFromCharacter32) {
  const std::string label(31, '.');
  struct Case {
    std::string report;
    bool succeeds;
    std::optional<std::string> caption;  // nothing: the bar keeps its text
    bool report_left;
  };
  const Case cases[] = {
      {Report(""), true, "", false},
      {Report(label), true, "", false},
      {Report(label + "7"), true, "7", false},
      {Report(label + Digits(99)), true, Digits(99), false},
      {Report(label + Digits(100)), true, Digits(100), false},
      {Report(label + Digits(169)), true, Digits(100), false},
      {Report(label + "  198.51.100.7  "), true, "  198.51.100.7  ", false},
      {Report(label + "nessun indirizzo"), true, "nessun indirizzo", false},
      {Report(label + "198.51.100.7\r"), true, "198.51.100.7", false},
      {Report(label + "198.51.100.7", 100), true, "198.51.100.7", false},
      {Report(label + "198.51.100.7", 5), false, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    InstallReportingTool(c.report);
    FilesAndProcesses platform(folder_);
    Form1 form;
    form.Label1 = "unchanged";
    const CaptureCall call = RefreshCall(platform);

    EXPECT_EQ(CaptureAddress(form, platform, call.command_line, call.report_path), c.succeeds);
    EXPECT_EQ(form.Label1, c.caption.value_or("unchanged"));
    EXPECT_EQ(fs::exists(call.report_path), c.report_left);
    // A report left behind by a failure is read normally by the next capture of the same path.
    InstallReportingTool(Report(label + "203.0.113.5"));
    EXPECT_TRUE(CaptureAddress(form, platform, call.command_line, call.report_path));
    EXPECT_EQ(form.Label1, "203.0.113.5");
  }
}

TEST_F(CaptureWithFiles, FailsWithoutReportOrToolAndLeavesTheBarAlone) {
  for (const bool tool_present : {true, false}) {
    if (tool_present) InstallTool("exit 0");
    FilesAndProcesses platform(folder_);
    Form1 form;
    form.Label1 = "unchanged";
    const CaptureCall call = StartupCall(platform);
    EXPECT_EQ(fs::path(call.report_path).filename(), "~info.tmp");
    EXPECT_FALSE(CaptureAddress(form, platform, call.command_line, call.report_path));
    EXPECT_EQ(form.Label1, "unchanged");
    EXPECT_TRUE(platform.captions.empty());
    fs::remove(folder_ / "winipcfg");
  }
}

TEST_F(CaptureWithFiles, AReportThatCannotBeDeletedFailsAfterTheNewTextIsShown) {
  InstallReportingTool(Report(std::string(31, ' ') + "198.51.100.7"));
  FilesAndProcesses platform(folder_);
  platform.delete_refused = true;
  Form1 form;
  const CaptureCall call = RefreshCall(platform);
  EXPECT_FALSE(CaptureAddress(form, platform, call.command_line, call.report_path));
  EXPECT_EQ(form.Label1, "198.51.100.7");
  EXPECT_TRUE(fs::exists(call.report_path));
  // The file was closed: nothing holds it, so it can be replaced and read again.
  platform.delete_refused = false;
  EXPECT_TRUE(CaptureAddress(form, platform, call.command_line, call.report_path));
}

std::ptrdiff_t OpenDescriptors() {
  return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
}

TEST_F(CaptureWithFiles, AHungToolIsKilledAndReapedLeavingNoDescriptor) {
  InstallTool("echo $$ > \"$(dirname \"$0\")/pid\"\nexec sleep 60");
  FilesAndProcesses platform(folder_);
  Form1 form;
  const CaptureCall call = RefreshCall(platform);
  const std::ptrdiff_t descriptors = OpenDescriptors();
  EXPECT_FALSE(CaptureAddress(form, platform, call.command_line, call.report_path));
  EXPECT_EQ(OpenDescriptors(), descriptors);
  std::string pid;
  std::ifstream(folder_ / "pid") >> pid;
  ASSERT_FALSE(pid.empty());
  EXPECT_FALSE(fs::exists("/proc/" + pid)) << "the hung tool is still there, or left a zombie";
}

TEST_F(CaptureWithFiles, WorksWithTheProjectsOwnTool) {
  fs::copy_file(SONDEL_WINIPCFG, folder_ / "winipcfg");
  FilesAndProcesses platform(folder_);
  Form1 form;
  const CaptureCall call = StartupCall(platform);
  ASSERT_TRUE(CaptureAddress(form, platform, call.command_line, call.report_path));
  EXPECT_EQ(std::count(form.Label1.begin(), form.Label1.end(), '.'), 3) << form.Label1;
  EXPECT_FALSE(fs::exists(call.report_path));
}

}  // namespace
}  // namespace sondel
