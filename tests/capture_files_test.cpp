#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "capture/capture_address.h"
#include "platform/report_file_platform.h"
#include "system/open_report.h"
#include "system/process_runner.h"
#include "tests/support/temp_folder.h"

namespace sondel {
namespace {

namespace fs = std::filesystem;

// Real files and real processes; only the window is absent. The tool is a small script in a temporary folder
// that copies a prepared report to the path it is given, the way the real tool writes its own.
class FilesAndProcesses : public ReportFilePlatform {
 public:
  explicit FilesAndProcesses(fs::path folder) : folder_(std::move(folder)) {}

  bool delete_refused = false;
  std::vector<std::string> captions;

  bool RunProgram(const std::vector<std::string>& command_line, WindowState, std::chrono::milliseconds limit) override {
    return RunAndWait(command_line, limit);
  }
  bool RemoveFile(const std::string& path) override { return !delete_refused && unlink(path.c_str()) == 0; }
  bool SetAddressCaption(std::string_view caption) override {
    captions.emplace_back(caption);
    return true;
  }
  std::string ToolProgram() override { return folder_ / "winipcfg"; }
  std::string ReportPath(std::string_view name) override { return folder_ / name; }

  void ShowMessage(std::string_view, MessageStyle, std::optional<std::string_view>) override { Unexpected(); }
  std::string InputBox(std::string_view, std::string_view, std::size_t) override { return Unexpected(), ""; }
  bool SetClipboardText(std::string_view) override { return Unexpected(), false; }
  std::optional<std::size_t> ShowPopupMenu(const PopupMenu&) override { return Unexpected(), std::nullopt; }
  void EndProgram(int) override { Unexpected(); }
  void HideMenu(const PopupMenu&) override { Unexpected(); }
  void SetWindowHeight(int) override { Unexpected(); }
  void SetWindowTop(int) override { Unexpected(); }
  void SetWindowLeft(int) override { Unexpected(); }
  std::optional<std::uint32_t> WindowHandle() override { return Unexpected(), std::nullopt; }
  void StartSettleTimer(std::chrono::milliseconds) override { Unexpected(); }
  bool Busy() override { return Unexpected(), false; }

 protected:
  std::unique_ptr<ReportSource> OpenReport(const std::string& path) override { return OpenReportFile(path); }

 private:
  static void Unexpected() { ADD_FAILURE() << "the capture used a service it has no business with"; }
  fs::path folder_;
};

class CaptureWithFiles : public testing::Test {
 protected:
  void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

  void InstallTool(const std::string& body) {
    WriteFile(folder_ / "winipcfg", "#!/bin/sh\n" + body + "\n");
    fs::permissions(folder_ / "winipcfg", fs::perms::owner_all);
  }
  // A tool that writes `report` to the path given as its last word, after checking the batch switch.
  void InstallReportingTool(const std::string& report) {
    WriteFile(folder_ / "prepared", report);
    InstallTool("[ \"$1\" = /Batch ] || exit 2\nrm -rf -- \"$2\" && cp \"$(dirname \"$0\")/prepared\" \"$2\"");
  }

  test_support::TempFolder temp_folder_{"sondel-capture"};
  const fs::path& folder_ = temp_folder_.path();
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

    EXPECT_EQ(CaptureAddress(form, platform, call), c.succeeds);
    EXPECT_EQ(form.Label1, c.caption.value_or("unchanged"));
    EXPECT_EQ(fs::exists(call.report_path), c.report_left);
    // A report left behind by a failure is read normally by the next capture of the same path.
    InstallReportingTool(Report(label + "203.0.113.5"));
    EXPECT_TRUE(CaptureAddress(form, platform, call));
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
    EXPECT_FALSE(CaptureAddress(form, platform, call));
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
  EXPECT_FALSE(CaptureAddress(form, platform, call));
  EXPECT_EQ(form.Label1, "198.51.100.7");
  EXPECT_TRUE(fs::exists(call.report_path));
  // The file was closed: nothing holds it, so it can be replaced and read again.
  platform.delete_refused = false;
  EXPECT_TRUE(CaptureAddress(form, platform, call));
}

long MaxResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// What a hostile or broken tool may leave at the report path. Each gives the address as always or fails the
// capture, within the tool's time limit and without the bar's memory growing with the file.
class HostileReports : public CaptureWithFiles {
 protected:
  // `tool` writes the report at "$2"; $d is the test's folder. No caption: the capture fails and the bar keeps its
  // text.
  void ExpectCapture(const std::string& tool, const std::optional<std::string>& caption) {
    InstallTool("d=$(dirname \"$0\")\nrm -rf -- \"$2\"\n" + tool);
    Form1 form;
    form.Label1 = "unchanged";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CaptureAddress(form, platform_, call_), caption.has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - start, kRefreshToolLimit);
    EXPECT_EQ(form.Label1, caption.value_or("unchanged"));
  }

  const std::string label_ = std::string(31, '.');
  FilesAndProcesses platform_{folder_};
  const CaptureCall call_ = RefreshCall(platform_);
};

TEST_F(HostileReports, GiveTheAddressOrFailWithinBounds) {
  const std::string padded = "198.51.100.7" + std::string(88, '_');  // up to character 131 exactly
  const std::string five = "1\n2\n3\n4\n5\n";
  WriteFile(folder_ / "good", Report(label_ + "203.0.113.9"));
  WriteFile(folder_ / "long", five + label_ + padded);
  WriteFile(folder_ / "odd", five + std::string("\0\xff\xc3", 3) + std::string(28, '.') + "198.51.100.7\xfe\n");
  WriteFile(folder_ / "carriage", "1\r2\r3\r4\r5\r" + label_ + "198.51.100.7\r");
  const struct Case {
    const char* name;
    std::string tool;
    std::optional<std::string> caption;
  } cases[] = {
      {"fifo", "mkfifo \"$2\"", std::nullopt},
      {"link to /dev/zero", "ln -s /dev/zero \"$2\"", std::nullopt},
      {"link to a good report", "ln -s \"$d/good\" \"$2\"", std::nullopt},
      {"folder", "mkdir \"$2\"", std::nullopt},
      {"200 MiB sixth line", "cp \"$d/long\" \"$2\" && truncate -s 200M \"$2\"", padded},
      {"200 MiB first line", "truncate -s 200M \"$2\"", std::nullopt},
      {"a million lines", "cp \"$d/good\" \"$2\" && seq 1000000 >>\"$2\"", "203.0.113.9"},
      {"NUL and invalid UTF-8", "cp \"$d/odd\" \"$2\"", "198.51.100.7\xfe"},
      {"carriage returns only", "cp \"$d/carriage\" \"$2\"", std::nullopt},
      {"failing tool that left a report", "cp \"$d/good\" \"$2\"; exit 2", std::nullopt},
  };
  const long resident_before = MaxResidentKiB();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectCapture(c.tool, c.caption);
  }
  EXPECT_LT(MaxResidentKiB() - resident_before, 4 * 1024) << "KiB more at the most";
}

TEST_F(HostileReports, OneOfAnotherUserIsNotRead) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  WriteFile(folder_ / "good", Report(label_ + "203.0.113.9"));
  ExpectCapture("cp \"$d/good\" \"$2\" && chown 65534 \"$2\"", std::nullopt);
}

TEST_F(CaptureWithFiles, WorksWithTheProjectsOwnTool) {
  fs::copy_file(SONDEL_WINIPCFG, folder_ / "winipcfg");
  FilesAndProcesses platform(folder_);
  Form1 form;
  const CaptureCall call = StartupCall(platform);
  ASSERT_TRUE(CaptureAddress(form, platform, call));
  EXPECT_EQ(std::count(form.Label1.begin(), form.Label1.end(), '.'), 3) << form.Label1;
  EXPECT_FALSE(fs::exists(call.report_path));
}

}  // namespace
}  // namespace sondel
