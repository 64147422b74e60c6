#include "bench/measure.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "system/child_wait.h"

extern char** environ;

namespace bench {
namespace {

std::string ProcPath(pid_t pid, std::string_view leaf) {
  return "/proc/" + std::to_string(pid) + "/" + std::string(leaf);
}

// The value of a "Name:   123 kB" line, where the line starts with `name`.
std::optional<double> FieldValue(const std::string& line, std::string_view name) {
  if (line.rfind(name, 0) != 0) return std::nullopt;
  std::istringstream rest(line.substr(name.size()));
  double value = 0;
  if (!(rest >> value)) return std::nullopt;
  return value;
}

}  // namespace

double Median(std::vector<double> samples) {
  if (samples.empty()) return 0;
  const std::size_t middle = samples.size() / 2;
  std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(middle), samples.end());
  const double upper = samples[middle];
  if (samples.size() % 2 == 1) return upper;
  const double lower = *std::max_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(middle));
  return (lower + upper) / 2;
}

double NanosecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

void Emit(std::string_view name, double value) {
  std::printf("%.*s %.6g\n", static_cast<int>(name.size()), name.data(), value);
  std::fflush(stdout);
}

int CountArgument(const char* text) {
  int value = 0;
  const std::string_view view(text);
  const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
  if (error != std::errc() || end != view.data() + view.size() || value <= 0) {
    std::fprintf(stderr, "not a count: %s\n", text);
    std::exit(2);
  }
  return value;
}

std::optional<Memory> ReadMemory(pid_t pid) {
  std::ifstream rollup(ProcPath(pid, "smaps_rollup"));
  if (!rollup) return std::nullopt;
  Memory memory;
  bool found = false;
  for (std::string line; std::getline(rollup, line);) {
    if (const auto pss = FieldValue(line, "Pss:")) {
      memory.pss_kib = *pss;
      found = true;
    } else if (const auto dirty = FieldValue(line, "Private_Dirty:")) {
      memory.private_dirty_kib = *dirty;
    } else if (const auto anonymous = FieldValue(line, "Anonymous:")) {
      memory.anonymous_kib = *anonymous;
    }
  }
  if (!found) return std::nullopt;
  return memory;
}

int CountOpenDescriptors(pid_t pid) {
  std::error_code error;
  int count = 0;
  for (std::filesystem::directory_iterator entry(ProcPath(pid, "fd"), error), end; !error && entry != end;
       entry.increment(error)) {
    ++count;
  }
  return error ? -1 : count;
}

std::optional<Activity> ReadActivity(pid_t pid) {
  Activity activity;
  std::error_code error;
  bool any = false;
  for (std::filesystem::directory_iterator task(ProcPath(pid, "task"), error), end; !error && task != end;
       task.increment(error)) {
    std::ifstream schedstat(task->path() / "schedstat");
    double on_cpu = 0;
    if (schedstat >> on_cpu) activity.cpu_ns += on_cpu;
    std::ifstream status(task->path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (const auto value = FieldValue(line, "voluntary_ctxt_switches:")) activity.switches += *value;
      if (const auto value = FieldValue(line, "nonvoluntary_ctxt_switches:")) activity.switches += *value;
    }
    any = true;
  }
  if (error || !any) return std::nullopt;
  return activity;
}

std::optional<pid_t> Spawn(const std::vector<std::string>& arguments,
                           const std::optional<std::string>& standard_output) {
  if (arguments.empty()) return std::nullopt;
  std::vector<char*> argv;
  for (const std::string& word : arguments) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (standard_output) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, standard_output->c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
  }
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return std::nullopt;
  return pid;
}

void Terminate(pid_t pid, std::chrono::milliseconds limit) {
  kill(pid, SIGTERM);
  sondel::WaitForExit(pid, limit);
}

}  // namespace bench
