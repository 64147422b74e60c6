#include "platform/posix/posix_process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/unique_fd.h"

extern char** environ;

namespace sondel {
namespace {

// Called through syscall(): glibc 2.36's <sys/pidfd.h> declares pidfd_open without C linkage.
int OpenProcessDescriptor(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

void Reap(pid_t pid) {
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
  // A pidfd lets the wait block on the child's exit with a bound, without polling or touching SIGCHLD.
  const UniqueFd process{OpenProcessDescriptor(pid)};
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{process.get(), POLLIN, 0};
    const int polled = process && left.count() > 0 ? poll(&ready, 1, static_cast<int>(left.count())) : 0;
    if (polled > 0) break;
    if (polled < 0 && errno == EINTR) continue;
    kill(pid, SIGKILL);
    Reap(pid);
    return std::nullopt;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  return status;
}

bool RunAndWait(const std::vector<std::string>& command_line, std::chrono::milliseconds limit) {
  if (command_line.empty() || command_line.front().empty()) return false;
  std::vector<char*> argv;
  argv.reserve(command_line.size() + 1);
  for (const std::string& word : command_line) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawn (not posix_spawnp): the path is used as given and PATH is never consulted.
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;

  // A tool that failed may still have left a report behind: only its own word that it worked counts.
  const std::optional<int> status = WaitForExit(pid, limit);
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

}  // namespace sondel
