// The capture path, driven through the real core and the real tool, each figure beside its floor in the same run:
//   capture TOOL COUNT [listing]  one refresh capture end to end, and spawning /bin/true and reading a 1 KB file;
//                           with `listing` the floor lists the interfaces too (getifaddrs), as any tool must
//   process TOOL IP HOSTNAME COUNT  `winipcfg /Batch FILE` as a whole process, `ip -4 -o addr show` and
//                           `hostname -I` into a file
//   spaced TOOL COUNT GAP_MS  the CPU time and context switches of captures GAP_MS apart, as the bar's come
//   memory TOOL COUNT       what COUNT captures add to the capturing process's memory and open descriptors

#include <fcntl.h>
#include <ifaddrs.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/form1.h"
#include "bench/measure.h"
#include "capture/capture_address.h"
#include "platform/report_file_platform.h"
#include "system/child_wait.h"
#include "system/open_report.h"
#include "system/process_runner.h"

namespace {

constexpr std::chrono::milliseconds kProcessLimit{5000};
constexpr int kWarmUp = 20;

// The bar's capture services with nothing of a desktop around them: real files, the real tool, the bar's own
// bounded wait. The window services are never reached by a capture.
class BenchPlatform final : public sondel::ReportFilePlatform {
 public:
  BenchPlatform(std::filesystem::path tool, std::filesystem::path folder)
      : tool_(std::move(tool)), folder_(std::move(folder)) {}

  void ShowMessage(std::string_view, sondel::MessageStyle, std::optional<std::string_view>) override {}
  std::string InputBox(std::string_view, std::string_view, std::size_t) override { return {}; }
  bool SetClipboardText(std::string_view) override { return false; }
  bool RunProgram(const std::vector<std::string>& command_line, sondel::WindowState,
                  std::chrono::milliseconds limit) override {
    return sondel::RunAndWait(command_line, limit);
  }
  std::optional<std::size_t> ShowPopupMenu(const sondel::PopupMenu&) override { return std::nullopt; }
  void EndProgram(int) override {}
  void HideMenu(const sondel::PopupMenu&) override {}
  void SetWindowHeight(int) override {}
  void SetWindowTop(int) override {}
  void SetWindowLeft(int) override {}
  std::optional<std::uint32_t> WindowHandle() override { return std::nullopt; }
  void StartSettleTimer(std::chrono::milliseconds) override {}
  bool Busy() override { return false; }
  bool SetAddressCaption(std::string_view) override { return true; }
  std::string ToolProgram() override { return tool_; }
  std::string ReportPath(std::string_view name) override { return folder_ / name; }
  bool RemoveFile(const std::string& path) override { return unlink(path.c_str()) == 0; }

 protected:
  std::unique_ptr<sondel::ReportSource> OpenReport(const std::string& path) override {
    return sondel::OpenReportFile(path);
  }

 private:
  std::filesystem::path tool_;
  std::filesystem::path folder_;
};

// A private folder for the reports, where the bar makes its own: under $XDG_RUNTIME_DIR, else the temporary folder.
class ScratchFolder {
 public:
  ScratchFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::filesystem::path base =
        runtime != nullptr && *runtime == '/' ? std::filesystem::path(runtime) : std::filesystem::temp_directory_path();
    std::string pattern = (base / "sondel-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "bench_capture: %s\n", what);
  std::exit(1);
}

double ProcessCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

double ProcessSwitches() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_nvcsw + usage.ru_nivcsw);
}

// About 1 KB of report-like lines, as a tool would leave it.
void WriteKilobyteFile(const std::filesystem::path& path) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  const std::string line(63, '.');
  for (int i = 0; i < 16; ++i) file << line << '\n';
  if (!file) Fail("cannot write the 1 KB file");
}

// The floor of any design that runs a tool: start a program that does nothing, wait for it, read a small file and
// delete it, each with the plainest system call. Where the interfaces are many, the floor asks the kernel for them
// as well, through the C library's one call for it: no tool that reports them can do less.
void RunFloor(const std::filesystem::path& file, bool listing) {
  const std::optional<pid_t> child = bench::Spawn({"/bin/true"});
  if (!child || sondel::WaitForExit(*child, kProcessLimit) != 0) Fail("/bin/true did not run");
  if (listing) {
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) Fail("getifaddrs failed");
    freeifaddrs(interfaces);
  }
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("cannot open the 1 KB file");
  std::array<char, 4096> buffer{};
  while (read(fd, buffer.data(), buffer.size()) > 0) {
  }
  close(fd);
  if (unlink(file.c_str()) != 0) Fail("cannot delete the 1 KB file");
}

int Capture(const std::filesystem::path& tool, int count, bool listing) {
  ScratchFolder folder;
  BenchPlatform platform(tool, folder.path());
  sondel::Form1 form;
  const sondel::CaptureCall call = sondel::RefreshCall(platform);
  const std::filesystem::path floor_file = folder.path() / "floor.txt";

  std::vector<double> capture_ns, floor_ns, cpu_ns;
  double switches = 0;
  for (int i = -kWarmUp; i < count; ++i) {
    // Alternating which goes first spreads the machine's drifts evenly over both.
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn == 0) == (i % 2 == 0)) {
        const double cpu_before = ProcessCpuNs();
        const double switches_before = ProcessSwitches();
        const auto start = bench::Clock::now();
        if (!sondel::CaptureAddress(form, platform, call)) Fail("a capture failed");
        const double elapsed = bench::NanosecondsSince(start);
        if (i >= 0) {
          capture_ns.push_back(elapsed);
          cpu_ns.push_back(ProcessCpuNs() - cpu_before);
          switches += ProcessSwitches() - switches_before;
        }
      } else {
        WriteKilobyteFile(floor_file);
        const auto start = bench::Clock::now();
        RunFloor(floor_file, listing);
        if (i >= 0) floor_ns.push_back(bench::NanosecondsSince(start));
      }
    }
  }
  if (std::filesystem::exists(call.report_path)) Fail("a capture left its report behind");
  bench::Emit("capture_ns", bench::Median(capture_ns));
  bench::Emit("floor_ns", bench::Median(floor_ns));
  bench::Emit("capture_cpu_ns", bench::Median(cpu_ns));
  bench::Emit("capture_switches", switches / count);
  std::printf("address %s\n", form.Label1.c_str());
  return 0;
}

double TimeProcess(const std::vector<std::string>& arguments, const std::optional<std::string>& standard_output) {
  const auto start = bench::Clock::now();
  const std::optional<pid_t> child = bench::Spawn(arguments, standard_output);
  if (!child) Fail("a program could not be started");
  if (sondel::WaitForExit(*child, kProcessLimit) != 0) Fail("a program failed");
  return bench::NanosecondsSince(start);
}

int Process(const std::filesystem::path& tool, const std::filesystem::path& ip, const std::filesystem::path& hostname,
            int count) {
  ScratchFolder folder;
  const std::string tool_report = (folder.path() / "info.txt").string();
  const std::string ip_report = (folder.path() / "ip.txt").string();
  const std::string hostname_report = (folder.path() / "hostname.txt").string();
  struct Contender {
    std::vector<std::string> words;
    std::optional<std::string> output;
    std::string report;
    std::vector<double> ns;
  };
  std::vector<Contender> contenders{
      {{tool.string(), "/Batch", tool_report}, std::nullopt, tool_report, {}},
      {{ip.string(), "-4", "-o", "addr", "show"}, ip_report, ip_report, {}},
      {{hostname.string(), "-I"}, hostname_report, hostname_report, {}},
  };
  // Each round starts with another of them, so that none always runs right after the same other.
  for (int i = -kWarmUp; i < count; ++i) {
    for (std::size_t turn = 0; turn < contenders.size(); ++turn) {
      Contender& contender = contenders[(turn + static_cast<std::size_t>(i + kWarmUp)) % contenders.size()];
      const double elapsed = TimeProcess(contender.words, contender.output);
      if (i >= 0) contender.ns.push_back(elapsed);
    }
  }
  for (const Contender& contender : contenders) {
    if (std::filesystem::file_size(contender.report) == 0) Fail("a report came out empty");
  }
  bench::Emit("tool_process_ns", bench::Median(contenders[0].ns));
  bench::Emit("ip_process_ns", bench::Median(contenders[1].ns));
  bench::Emit("hostname_process_ns", bench::Median(contenders[2].ns));
  return 0;
}

// A capture after a pause finds the caches cold and costs more than one in a tight loop; the bar's captures come
// ten seconds apart, so its idle cost is judged against these.
int Spaced(const std::filesystem::path& tool, int count, int gap_ms) {
  ScratchFolder folder;
  BenchPlatform platform(tool, folder.path());
  sondel::Form1 form;
  const sondel::CaptureCall call = sondel::RefreshCall(platform);
  std::vector<double> cpu_ns, switches;
  // Each measured period is a whole turn of the loop, its wait included: the floor wakes up for every capture too,
  // as the bar does for its tick.
  for (int i = -1; i < count; ++i) {
    const double cpu_before = ProcessCpuNs();
    const double switches_before = ProcessSwitches();
    if (i >= 0) usleep(static_cast<useconds_t>(gap_ms) * 1000);
    if (!sondel::CaptureAddress(form, platform, call)) Fail("a capture failed");
    if (i >= 0) {
      cpu_ns.push_back(ProcessCpuNs() - cpu_before);
      switches.push_back(ProcessSwitches() - switches_before);
    }
  }
  bench::Emit("spaced_capture_cpu_ns", bench::Median(cpu_ns));
  bench::Emit("spaced_capture_switches", bench::Median(switches));
  return 0;
}

int Memory(const std::filesystem::path& tool, int count) {
  ScratchFolder folder;
  BenchPlatform platform(tool, folder.path());
  sondel::Form1 form;
  const sondel::CaptureCall call = sondel::RefreshCall(platform);
  const auto capture = [&] {
    if (!sondel::CaptureAddress(form, platform, call)) Fail("a capture failed");
  };
  // The first captures settle the allocator and the library's buffers, as the bar's first minute does.
  for (int i = 0; i < 100; ++i) capture();
  const pid_t self = getpid();
  const std::optional<bench::Memory> before = bench::ReadMemory(self);
  const int fds_before = bench::CountOpenDescriptors(self);
  for (int i = 0; i < count; ++i) capture();
  const std::optional<bench::Memory> after = bench::ReadMemory(self);
  const int fds_after = bench::CountOpenDescriptors(self);
  if (!before || !after || fds_before < 0 || fds_after < 0) Fail("cannot read /proc/self");
  bench::Emit("captures", count);
  bench::Emit("growth_pss_kib", after->pss_kib - before->pss_kib);
  bench::Emit("growth_private_dirty_kib", after->private_dirty_kib - before->private_dirty_kib);
  bench::Emit("growth_anonymous_kib", after->anonymous_kib - before->anonymous_kib);
  bench::Emit("fds_before", fds_before);
  bench::Emit("fds_after", fds_after);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  if ((words.size() == 3 || (words.size() == 4 && words[3] == "listing")) && words[0] == "capture") {
    return Capture(words[1], bench::CountArgument(argv[3]), words.size() == 4);
  }
  if (words.size() == 5 && words[0] == "process") {
    return Process(words[1], words[2], words[3], bench::CountArgument(argv[5]));
  }
  if (words.size() == 4 && words[0] == "spaced") {
    return Spaced(words[1], bench::CountArgument(argv[3]), bench::CountArgument(argv[4]));
  }
  if (words.size() == 3 && words[0] == "memory") return Memory(words[1], bench::CountArgument(argv[3]));
  std::fputs(
      "usage: bench_capture capture TOOL COUNT [listing] | process TOOL IP HOSTNAME COUNT | spaced TOOL COUNT GAP_MS | "
      "memory "
      "TOOL COUNT\n"
      "TOOL is the path of winipcfg, IP the path of ip.\n",
      stderr);
  return 2;
}
