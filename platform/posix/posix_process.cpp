#include "platform/posix/posix_process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/unique_fd.h"

extern char** environ;

namespace sondel {
namespace {

using Clock = std::chrono::steady_clock;

// Where no pidfd can be had, the end is looked for at growing intervals: most tools end within a millisecond or
// two, and a hung one costs no more than a look every few milliseconds until the limit.
constexpr std::chrono::microseconds kFirstLook{100};
constexpr std::chrono::microseconds kLongestLook{5000};

// Called through syscall(): glibc 2.36's <sys/pidfd.h> declares pidfd_open without C linkage.
UniqueFd OpenProcessDescriptor(pid_t pid) { return UniqueFd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))); }

// Whether the child has ended, without reaping it: until it is reaped its pid, and the process group it leads,
// can't be given to anyone else.
bool HasEnded(pid_t pid) {
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
    // ECHILD: no such child of ours, so nothing is left to wait for.
    if (errno != EINTR) return true;
  }
  return info.si_pid == pid;
}

// Blocks on the pidfd, which becomes readable when the child ends, until the deadline; whether the child ended.
// Nothing when the descriptor could not be polled.
std::optional<bool> PollUntilEnded(const UniqueFd& process, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{process.get(), POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>(left.count()));
    if (polled > 0) return true;
    if (polled < 0 && errno != EINTR) return std::nullopt;
  }
}

// Blocks until the child ends or the deadline passes; true when it ended. It is left unreaped.
bool WaitUntilEnded(pid_t pid, Clock::time_point deadline) {
  // A pidfd lets the wait block on the child's end with a bound, without polling or touching SIGCHLD. Kernels
  // before 5.3, seccomp sandboxes and some tracers refuse it (ENOSYS, EPERM): then the wait looks at intervals.
  if (const UniqueFd process = OpenProcessDescriptor(pid)) {
    if (const std::optional<bool> ended = PollUntilEnded(process, deadline)) return *ended || HasEnded(pid);
  }
  std::chrono::microseconds pause = kFirstLook;
  while (!HasEnded(pid)) {
    const auto now = Clock::now();
    if (now >= deadline) return false;
    const auto nap = std::min<Clock::duration>(pause, deadline - now);
    const timespec length{0, static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(nap).count())};
    nanosleep(&length, nullptr);
    pause = std::min(pause * 2, kLongestLook);
  }
  return true;
}

}  // namespace

std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
  const bool ended = WaitUntilEnded(pid, Clock::now() + limit);
  if (!ended) kill(pid, SIGKILL);
  // The child is not reaped yet, so a process group of its pid can only be the one it leads: whatever it started
  // there and left running goes with it.
  kill(-pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (!ended) return std::nullopt;
  return status;
}

bool RunAndWait(const std::vector<std::string>& command_line, std::chrono::milliseconds limit) {
  if (command_line.empty() || command_line.front().empty()) return false;
  std::vector<char*> argv;
  argv.reserve(command_line.size() + 1);
  for (const std::string& word : command_line) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);

  // The program leads a process group of its own, so that what it starts can be ended with it.
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) return false;
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = 0;
  // posix_spawn (not posix_spawnp): the path is used as given and PATH is never consulted.
  const int failed = posix_spawn(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) return false;

  // A tool that failed may still have left a report behind: only its own word that it worked counts.
  const std::optional<int> status = WaitForExit(pid, limit);
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

}  // namespace sondel
