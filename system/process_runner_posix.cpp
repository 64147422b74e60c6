#include "system/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "system/child_wait.h"
#include "system/ending_signals.h"
#include "system/unique_fd.h"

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

// Blocks until the child has ended and can be reaped, or the deadline passes; true when it can. It is left unreaped.
bool WaitUntilEnded(pid_t pid, const UniqueFd& process, Clock::time_point deadline) {
  // A pidfd lets the wait block on the child's end with a bound, without polling or touching SIGCHLD. Kernels
  // before 5.3, seccomp sandboxes and some tracers refuse it (ENOSYS, EPERM): then the wait looks at intervals.
  // A readable pidfd says only that the child ended: while another process traces it, only that tracer sees it
  // until it lets go, and the looks below wait for that within the same deadline.
  if (process && PollUntilEnded(process, deadline) == false) return false;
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

// Reaps the child if it has ended, without blocking: its pid, 0 while it runs, -1 (ECHILD) when it is no child of
// ours any more.
pid_t ReapIfEnded(pid_t pid, int* status) {
  pid_t reaped;
  while ((reaped = waitpid(pid, status, WNOHANG)) < 0 && errno == EINTR) {
  }
  return reaped;
}

// Children killed that had not ended within the grace: SIGKILL takes effect only once a process leaves the kernel,
// which a tool waiting there for a lock may do many seconds later. Each stays unreaped until it has ended, so its
// pid, and the process group it leads, can't be given to anyone else meanwhile.
class LeftBehind {
 public:
  void Add(pid_t pid) {
    const std::lock_guard lock(mutex_);
    pids_.push_back(pid);
  }
  // Reaps those that have ended, without blocking. The group of each is killed again first: whatever one of them
  // started while it was being killed goes with it, as it would have had the child ended in time.
  void ReapEnded() {
    const std::lock_guard lock(mutex_);
    std::erase_if(pids_, [](pid_t pid) {
      kill(-pid, SIGKILL);
      // ECHILD: no such child of ours any more, so nothing is left to reap.
      return ReapIfEnded(pid, nullptr) != 0;
    });
  }

 private:
  std::mutex mutex_;
  std::vector<pid_t> pids_;
};

LeftBehind& KilledChildren() {
  static LeftBehind children;
  return children;
}

// The null device opened as descriptor `target`, for a child before its exec.
bool OnNullDevice(int target, int flags) {
  const int opened = open("/dev/null", flags);
  if (opened < 0) return false;
  if (opened == target) return true;
  const bool moved = dup2(opened, target) == target;
  close(opened);
  return moved;
}

// Starts argv[0], a path used as given (PATH is never consulted), leading a process group of its own so that what it
// starts can be ended with it; its pid, or -1 when it could not be started. The child shares the caller's memory
// until its exec, as posix_spawn's does, but sets back only the handlers that the bar sets, where posix_spawn sets
// back every one of the system's signals: every signal stays blocked until then, so none of the caller's handlers
// runs in the child, and a handler left to an inherited disposition is reset by the exec itself.
pid_t Spawn(char* const* argv) {
  sigset_t all;
  sigfillset(&all);
  sigset_t kept;
  pthread_sigmask(SIG_SETMASK, &all, &kept);
  volatile int exec_error = 0;
  const pid_t pid = vfork();
  if (pid == 0) {
    setpgid(0, 0);
    // Nothing reaches the program on its standard input, and nothing it prints reaches the bar's own output (a
    // session's log, as often as not): a tool that floods them would fill that log.
    if (!OnNullDevice(STDIN_FILENO, O_RDONLY) || !OnNullDevice(STDOUT_FILENO, O_WRONLY) ||
        dup2(STDOUT_FILENO, STDERR_FILENO) < 0) {
      exec_error = errno;
      _exit(127);
    }
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (const int signal_number : kEndingSignals) sigaction(signal_number, &default_action, nullptr);
    sigprocmask(SIG_SETMASK, &kept, nullptr);
    execve(argv[0], argv, environ);
    exec_error = errno;
    _exit(127);
  }
  pthread_sigmask(SIG_SETMASK, &kept, nullptr);
  if (pid < 0) return -1;
  if (exec_error != 0) {
    // The child has ended already: vfork returns once it has run its program or ended.
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return -1;
  }
  return pid;
}

}  // namespace

std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
  KilledChildren().ReapEnded();
  const UniqueFd process = OpenProcessDescriptor(pid);
  const Clock::time_point deadline = Clock::now() + limit;
  // Where the pidfd says the child ended, it is reaped at once, its group killed first; only a child that a tracer
  // still holds, or one without a pidfd, takes the longer way below.
  if (process && PollUntilEnded(process, deadline) == true) {
    kill(-pid, SIGKILL);
    int status = 0;
    const pid_t reaped = ReapIfEnded(pid, &status);
    if (reaped == pid) return status;
    if (reaped < 0) return std::nullopt;
  }
  const bool ended = WaitUntilEnded(pid, process, deadline);
  if (!ended) kill(pid, SIGKILL);
  // The child is not reaped yet, so a process group of its pid can only be the one it leads: whatever it started
  // there and left running goes with it.
  kill(-pid, SIGKILL);
  if (!ended && !WaitUntilEnded(pid, process, Clock::now() + kKilledChildGrace)) {
    KilledChildren().Add(pid);
    return std::nullopt;
  }
  int status = 0;
  const pid_t reaped = ReapIfEnded(pid, &status);
  if (reaped < 0) return std::nullopt;
  // Seen to have ended, so this is not expected; should it happen, the child is still reaped later.
  if (reaped == 0) {
    KilledChildren().Add(pid);
    return std::nullopt;
  }
  if (!ended) return std::nullopt;
  return status;
}

bool RunAndWait(const std::vector<std::string>& command_line, std::chrono::milliseconds limit, WindowState) {
  if (command_line.empty() || command_line.front().empty()) return false;
  std::vector<char*> argv;
  argv.reserve(command_line.size() + 1);
  for (const std::string& word : command_line) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = Spawn(argv.data());
  if (pid < 0) return false;

  // A tool that failed may still have left a report behind: only its own word that it worked counts.
  const std::optional<int> status = WaitForExit(pid, limit);
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

}  // namespace sondel
