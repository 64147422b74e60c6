#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "capture/capture_address.h"
#include "platform/posix/open_report.h"
#include "platform/posix/process_runner.h"
#include "platform/posix/unique_fd.h"
#include "platform/report_file_platform.h"

extern char** environ;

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
  std::string InputBox(std::string_view, std::string_view) override { return Unexpected(), ""; }
  bool SetClipboardText(std::string_view) override { return Unexpected(), false; }
  std::optional<std::size_t> ShowPopupMenu(const Menu&) override { return Unexpected(), std::nullopt; }
  void EndProgram(int) override { Unexpected(); }
  void HideMenu(const Menu&) override { Unexpected(); }
  void SetWindowHeight(int) override { Unexpected(); }
  void SetWindowTop(int) override { Unexpected(); }
  void SetWindowLeft(int) override { Unexpected(); }
  std::optional<std::uint32_t> WindowHandle() override { return Unexpected(), std::nullopt; }
  void StartSettleTimer(std::chrono::milliseconds) override { Unexpected(); }
  bool Busy() override { return Unexpected(), false; }

 protected:
  std::unique_ptr<ReportSource> OpenReport(const std::string& path) override { return OpenReportFile(AT_FDCWD, path); }

 private:
  static void Unexpected() { ADD_FAILURE() << "the capture used a service it has no business with"; }
  fs::path folder_;
};

class CaptureWithFiles : public testing::Test {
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
    InstallTool("[ \"$1\" = /Batch ] || exit 2\nrm -rf -- \"$2\" && cp \"$(dirname \"$0\")/prepared\" \"$2\"");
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

long MaxResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// What a hostile or broken tool may leave at the report path. Each gives the address as always or fails the
// capture, within the tool's time limit and without the bar's memory growing with the file.
TEST_F(CaptureWithFiles, HostileReportsGiveTheAddressOrFailWithinBounds) {
  const std::string label(31, '.');
  const std::string padded = "198.51.100.7" + std::string(88, '_');  // up to character 131 exactly
  const std::string five = "1\n2\n3\n4\n5\n";
  WriteFile(folder_ / "good", Report(label + "203.0.113.9"));
  WriteFile(folder_ / "long", five + label + padded);
  WriteFile(folder_ / "odd", five + std::string("\0\xff\xc3", 3) + std::string(28, '.') + "198.51.100.7\xfe\n");
  WriteFile(folder_ / "carriage", "1\r2\r3\r4\r5\r" + label + "198.51.100.7\r");
  struct Case {
    const char* name;
    std::string tool;                    // writes the report at "$2"; $d is the test's folder
    std::optional<std::string> caption;  // nothing: the capture fails and the bar keeps its text
  };
  const Case cases[] = {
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
      {"report of another user", "cp \"$d/good\" \"$2\" && chown 65534 \"$2\"", std::nullopt},
  };
  FilesAndProcesses platform(folder_);
  const CaptureCall call = RefreshCall(platform);
  const long resident_before = MaxResidentKiB();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string_view(c.name) == "report of another user" && geteuid() != 0) continue;
    InstallTool("d=$(dirname \"$0\")\nrm -rf -- \"$2\"\n" + c.tool);
    Form1 form;
    form.Label1 = "unchanged";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CaptureAddress(form, platform, call.command_line, call.report_path), c.caption.has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - start, kToolTimeLimit);
    EXPECT_EQ(form.Label1, c.caption.value_or("unchanged"));
  }
  EXPECT_LT(MaxResidentKiB() - resident_before, 4 * 1024) << "KiB more at the most";
}

std::ptrdiff_t OpenDescriptors() {
  return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
}

// Gone, or a zombie waiting for init: the process does nothing any more. The kill's delivery takes a moment.
bool Ended(const std::string& pid) {
  for (int look = 0; look < 200; ++look) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.substr(line.rfind(')') + 2, 1) == "Z") return true;
    usleep(10000);
  }
  return false;
}

std::string PidIn(const fs::path& file) {
  std::string pid;
  std::ifstream(file) >> pid;
  return pid;
}

TEST_F(CaptureWithFiles, AHungToolIsKilledAndReapedWithWhatItStartedLeavingNoDescriptor) {
  InstallTool("cd \"$(dirname \"$0\")\"\necho $$ > pid\nsleep 60 &\necho $! > child\nexec sleep 60");
  FilesAndProcesses platform(folder_);
  Form1 form;
  const CaptureCall call = RefreshCall(platform);
  const std::ptrdiff_t descriptors = OpenDescriptors();
  EXPECT_FALSE(CaptureAddress(form, platform, call.command_line, call.report_path));
  EXPECT_EQ(OpenDescriptors(), descriptors);
  const std::string pid = PidIn(folder_ / "pid");
  ASSERT_FALSE(pid.empty());
  EXPECT_FALSE(fs::exists("/proc/" + pid)) << "the hung tool is still there, or left a zombie";
  const std::string child = PidIn(folder_ / "child");
  ASSERT_FALSE(child.empty());
  EXPECT_TRUE(Ended(child)) << "the hung tool's child outlives it";
}

TEST_F(CaptureWithFiles, ASlowToolIsWaitedForAndWhatItLeftRunningEndsWithIt) {
  WriteFile(folder_ / "prepared", Report(std::string(31, ' ') + "198.51.100.7"));
  // Slower than any first look of the wait: a wait that gave up early, or killed at once, fails the capture.
  InstallTool("cd \"$(dirname \"$0\")\"\nsleep 60 &\necho $! > child\nsleep 0.3\ncp prepared \"$2\"");
  FilesAndProcesses platform(folder_);
  Form1 form;
  const CaptureCall call = RefreshCall(platform);
  EXPECT_TRUE(CaptureAddress(form, platform, call.command_line, call.report_path));
  EXPECT_EQ(form.Label1, "198.51.100.7");
  const std::string child = PidIn(folder_ / "child");
  ASSERT_FALSE(child.empty());
  EXPECT_TRUE(Ended(child)) << "the tool's child outlives the capture";
}

// The process's state letter in /proc, or nothing once it is gone.
std::optional<char> State(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  return line.at(line.rfind(')') + 2);
}

std::string Command(pid_t pid) {
  std::string name;
  std::ifstream("/proc/" + std::to_string(pid) + "/comm") >> name;
  return name;
}

bool TracedByAnyone() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("TracerPid:")) return std::stol(line.substr(10)) != 0;
  }
  return false;
}

// A second process that traces `pid` and never waits for it, until told to let go. A killed tracee then ends only as
// far as its tracer lets it: with PTRACE_O_TRACEEXIT it stops on its way out, not ended yet, like a process that
// leaves the kernel late; without, it is a zombie that only the tracer can see.
class HoldingTracer {
 public:
  HoldingTracer(pid_t pid, long options) {
    int attached[2];
    int release[2];
    if (pipe(attached) != 0 || pipe(release) != 0) return;
    const UniqueFd attached_read(attached[0]), attached_write(attached[1]), release_read(release[0]);
    release_.Reset(release[1]);
    tracer_ = fork();
    if (tracer_ == 0) {
      release_.Reset();
      const char seized = ptrace(PTRACE_SEIZE, pid, nullptr, options) == 0 ? 1 : 0;
      if (write(attached_write.get(), &seized, 1) != 1) _exit(1);
      // Bounded: a runner that blocks on the tracee is let go after a while, and fails on its time.
      pollfd released{release_read.get(), POLLIN, 0};
      poll(&released, 1, 20000);
      _exit(0);
    }
    char seized = 0;
    attached_ = tracer_ > 0 && read(attached_read.get(), &seized, 1) == 1 && seized == 1;
  }
  ~HoldingTracer() { LetGo(); }

  bool attached() const { return attached_; }
  void LetGo() {
    release_.Reset();
    if (tracer_ > 0) waitpid(std::exchange(tracer_, 0), nullptr, 0);
  }

 private:
  pid_t tracer_ = 0;
  bool attached_ = false;
  UniqueFd release_;
};

// A killed child that can't end yet (here held by a tracer) does not hold the caller past the grace: the wait fails,
// and the child, once it has ended, is reaped by a later call rather than left a zombie. Its process group is killed
// with it as always.
TEST_F(CaptureWithFiles, AKilledChildThatCannotEndYetIsReapedLaterWithoutBlocking) {
  if (TracedByAnyone()) GTEST_SKIP() << "a traced process's children can't be traced by another";
  const struct {
    const char* name;
    long options;
  } cases[] = {{"stopped on its way out", PTRACE_O_TRACEEXIT}, {"a zombie only its tracer sees", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string script = "cd \"$1\"\nrm -f child\nsleep 60 &\necho $! > child\nexec sleep 60";
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), "sh", folder_.c_str(), nullptr};
    posix_spawnattr_t attributes;
    ASSERT_EQ(posix_spawnattr_init(&attributes), 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, &attributes, const_cast<char**>(argv), environ), 0);
    posix_spawnattr_destroy(&attributes);
    // Traced only once it is the sleeper, so that no signal to the shell stops it.
    for (int look = 0; look < 500 && PidIn(folder_ / "child").empty(); ++look) usleep(10000);
    for (int look = 0; look < 500 && Command(pid) != "sleep"; ++look) usleep(10000);
    HoldingTracer tracer(pid, c.options);
    ASSERT_TRUE(tracer.attached()) << "could not trace the child";

    constexpr std::chrono::milliseconds limit{200};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForExit(pid, limit), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, limit + kKilledChildGrace + std::chrono::seconds(2));
    EXPECT_TRUE(Ended(PidIn(folder_ / "child"))) << "what the child started outlives the wait";
    EXPECT_TRUE(State(pid)) << "the child, unreaped, must stay ours until it is reaped";

    tracer.LetGo();
    for (int look = 0; look < 500 && State(pid) != 'Z'; ++look) usleep(10000);
    EXPECT_TRUE(RunAndWait({"/bin/true"}, std::chrono::seconds(5)));
    EXPECT_EQ(State(pid), std::nullopt) << "the killed child is left a zombie";
  }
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
