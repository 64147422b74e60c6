#include "run_program_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>

#include "support.h"

extern char** environ;

namespace winipcfg_test {
namespace {

constexpr std::chrono::seconds kTimeLimit{20};

enum class Output { kCollected, kFile, kAppended, kReaderGone };

Outcome Run(const std::vector<std::string>& argv, Output into, const std::string& output_file) {
  Outcome outcome;
  std::array<int, 2> out{-1, -1};
  std::array<int, 2> err{-1, -1};
  if (pipe2(out.data(), O_CLOEXEC) != 0) return outcome;
  if (pipe2(err.data(), O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return outcome;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::array<int, 2> unread{-1, -1};
  if (into == Output::kCollected) {
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  } else if (into == Output::kReaderGone && pipe2(unread.data(), O_CLOEXEC) == 0) {
    close(unread[0]);
    posix_spawn_file_actions_adddup2(&actions, unread[1], STDOUT_FILENO);
  } else {
    const int mode = into == Output::kAppended ? O_APPEND : O_TRUNC;
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_file.c_str(), O_WRONLY | O_CREAT | mode, 0666);
  }
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  std::vector<char*> words;
  for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
  words.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, words[0], &actions, nullptr, words.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  if (unread[1] >= 0) close(unread[1]);

  bool timed_out = false;
  if (spawned == 0) {
    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
    std::array<pollfd, 2> streams{pollfd{out[0], POLLIN, 0}, pollfd{err[0], POLLIN, 0}};
    std::array<std::string*, 2> sinks{&outcome.output, &outcome.errors};
    while (streams[0].fd >= 0 || streams[1].fd >= 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) {
        timed_out = true;
        kill(pid, SIGKILL);
        break;
      }
      const int ready = poll(streams.data(), streams.size(), static_cast<int>(left));
      if (ready < 0 && errno != EINTR) break;
      for (std::size_t i = 0; i < streams.size(); ++i) {
        if (streams[i].fd < 0 || streams[i].revents == 0) continue;
        std::array<char, 4096> buffer;
        const ssize_t got = read(streams[i].fd, buffer.data(), buffer.size());
        if (got > 0) {
          sinks[i]->append(buffer.data(), static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
          streams[i].fd = -1;
        }
      }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.ended = !timed_out && WIFEXITED(status);
    if (outcome.ended) outcome.exit_status = WEXITSTATUS(status);
  }
  close(out[0]);
  close(err[0]);
  return outcome;
}

}  // namespace

std::string Tool() { return Setting("WINIPCFG"); }

Outcome RunProgram(const std::vector<std::string>& argv, const std::string& output_file) {
  return Run(argv, output_file.empty() ? Output::kCollected : Output::kFile, output_file);
}

Outcome RunProgramAppendingTo(const std::vector<std::string>& argv, const std::string& file) {
  return Run(argv, Output::kAppended, file);
}

Outcome RunProgramWithoutReader(const std::vector<std::string>& argv) { return Run(argv, Output::kReaderGone, {}); }

}  // namespace winipcfg_test
