#include "system/process_runner.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "system/child_wait.h"
#include "system/unique_fd.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace sondel {
namespace {

namespace fs = std::filesystem;

// Long enough for a shell to start and write its pid on a loaded machine, short against a hung program's minute.
constexpr std::chrono::milliseconds kLimit{2000};

class ProcessRunner : public testing::Test {
 protected:
  // A shell script in the test's folder, which it runs in; its path.
  std::string Script(const std::string& name, const std::string& body) {
    const fs::path path = folder_.path() / name;
    std::ofstream(path) << "#!/bin/sh\ncd \"$(dirname \"$0\")\"\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }
  std::string PidIn(const std::string& name) {
    std::string pid;
    std::ifstream(folder_.path() / name) >> pid;
    return pid;
  }

  test_support::TempFolder folder_{"sondel-process"};
};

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

TEST_F(ProcessRunner, TrueOnlyForAProgramStartedByItsPathThatEndedWithStatusZero) {
  std::ofstream(folder_.path() / "plain") << "not a program\n";
  const struct Case {
    const char* name;
    std::vector<std::string> command_line;
    bool succeeds;
  } cases[] = {
      {"status 0, arguments passed",
       {Script("check", "[ \"$1\" = /Batch ] && [ \"$2\" = 'a b' ]"), "/Batch", "a b"},
       true},
      {"status 2", {Script("fail", "exit 2")}, false},
      {"killed by a signal", {Script("killed", "kill -9 $$")}, false},
      {"missing", {folder_.path() / "missing"}, false},
      {"not executable", {folder_.path() / "plain"}, false},
      {"a name that only PATH could find", {"true"}, false},
      {"an empty name", {""}, false},
      {"no words at all", {}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(RunAndWait(c.command_line, kLimit), c.succeeds) << c.name;
}

TEST_F(ProcessRunner, AHungProgramIsKilledAndReapedWithWhatItStartedLeavingNoDescriptor) {
  const std::string hung = Script("hung", "echo $$ > pid\nsleep 60 &\necho $! > child\nexec sleep 60");
  const std::ptrdiff_t descriptors = OpenDescriptors();
  EXPECT_FALSE(RunAndWait({hung}, kLimit));
  EXPECT_EQ(OpenDescriptors(), descriptors);
  const std::string pid = PidIn("pid");
  ASSERT_FALSE(pid.empty());
  EXPECT_FALSE(fs::exists("/proc/" + pid)) << "the hung program is still there, or left a zombie";
  const std::string child = PidIn("child");
  ASSERT_FALSE(child.empty());
  EXPECT_TRUE(Ended(child)) << "the hung program's child outlives it";
}

TEST_F(ProcessRunner, ASlowProgramIsWaitedForAndWhatItLeftRunningEndsWithIt) {
  // Slower than any first look of the wait: a wait that gave up early, or killed at once, fails.
  const std::string slow = Script("slow", "sleep 60 &\necho $! > child\nsleep 0.3\ntouch done");
  EXPECT_TRUE(RunAndWait({slow}, kLimit));
  EXPECT_TRUE(fs::exists(folder_.path() / "done"));
  const std::string child = PidIn("child");
  ASSERT_FALSE(child.empty());
  EXPECT_TRUE(Ended(child)) << "the program's child outlives it";
}

// A line of the program's /proc status, such as "SigBlk", as the number its hexadecimal digits make.
unsigned long long StatusMask(const fs::path& status, const std::string& field) {
  std::ifstream in(status);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(field + ":")) return std::stoull(line.substr(field.size() + 1), nullptr, 16);
  }
  ADD_FAILURE() << "no " << field << " in " << status;
  return 0;
}
constexpr unsigned long long Bit(int signal_number) { return 1ULL << (signal_number - 1); }
extern "C" void IgnoreSignal(int) {}

// The program leads its own process group and gets the caller's signal mask and ignored signals as they are, as it
// would from a shell; only the caller's handlers are gone.
TEST_F(ProcessRunner, TheProgramLeadsItsOwnGroupWithTheCallersMaskAndIgnoredSignals) {
  struct sigaction caught {
  }, ignored{}, old_caught{}, old_ignored{};
  caught.sa_handler = IgnoreSignal;
  ignored.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGTERM, &caught, &old_caught), 0);
  ASSERT_EQ(sigaction(SIGUSR1, &ignored, &old_ignored), 0);
  sigset_t blocked, old_mask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR2);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &old_mask), 0);

  // Looked at while it runs: a shell would set its own mask, and sleep sets nothing.
  bool ran = false;
  std::thread runner([&ran] { ran = RunAndWait({"/bin/sleep", "0.5"}, kLimit); });
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  std::string child;
  for (int look = 0; look < 200 && child.empty(); ++look) {
    for (const auto& task : fs::directory_iterator("/proc/self/task")) std::ifstream(task.path() / "children") >> child;
    if (child.empty()) usleep(5000);
  }
  const fs::path proc = "/proc/" + child;
  // Seen from its start: what counts is the program it became.
  std::string command;
  for (int look = 0; look < 200 && command != "sleep"; ++look) {
    command.clear();
    std::ifstream(proc / "comm") >> command;
    if (command != "sleep") usleep(5000);
  }
  const unsigned long long blocked_in_child = StatusMask(proc / "status", "SigBlk");
  const unsigned long long ignored_in_child = StatusMask(proc / "status", "SigIgn");
  const unsigned long long caught_in_child = StatusMask(proc / "status", "SigCgt");
  std::string line;
  std::ifstream stat(proc / "stat");
  std::getline(stat, line);
  runner.join();
  sigaction(SIGTERM, &old_caught, nullptr);
  sigaction(SIGUSR1, &old_ignored, nullptr);
  ASSERT_FALSE(child.empty()) << "the program was not seen running";
  EXPECT_TRUE(ran);

  EXPECT_EQ(blocked_in_child, Bit(SIGUSR2));
  EXPECT_EQ(ignored_in_child & (Bit(SIGUSR1) | Bit(SIGTERM)), Bit(SIGUSR1));
  EXPECT_EQ(caught_in_child, 0U);
  ASSERT_FALSE(line.empty());
  std::istringstream after_name(line.substr(line.rfind(')') + 2));
  std::string state, parent, group;
  after_name >> state >> parent >> group;
  EXPECT_EQ(group, line.substr(0, line.find(' '))) << "the program does not lead a process group of its own";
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
TEST_F(ProcessRunner, AKilledChildThatCannotEndYetIsReapedLaterWithoutBlocking) {
  if (TracedByAnyone()) GTEST_SKIP() << "a traced process's children can't be traced by another";
  const struct {
    const char* name;
    long options;
  } cases[] = {{"stopped on its way out", PTRACE_O_TRACEEXIT}, {"a zombie only its tracer sees", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string script = "cd \"$1\"\nrm -f child\nsleep 60 &\necho $! > child\nexec sleep 60";
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), "sh", folder_.path().c_str(), nullptr};
    posix_spawnattr_t attributes;
    ASSERT_EQ(posix_spawnattr_init(&attributes), 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, &attributes, const_cast<char**>(argv), environ), 0);
    posix_spawnattr_destroy(&attributes);
    // Traced only once it is the sleeper, so that no signal to the shell stops it.
    for (int look = 0; look < 500 && PidIn("child").empty(); ++look) usleep(10000);
    for (int look = 0; look < 500 && Command(pid) != "sleep"; ++look) usleep(10000);
    HoldingTracer tracer(pid, c.options);
    ASSERT_TRUE(tracer.attached()) << "could not trace the child";

    constexpr std::chrono::milliseconds limit{200};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForExit(pid, limit), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, limit + kKilledChildGrace + std::chrono::seconds(2));
    EXPECT_TRUE(Ended(PidIn("child"))) << "what the child started outlives the wait";
    EXPECT_TRUE(State(pid)) << "the child, unreaped, must stay ours until it is reaped";

    tracer.LetGo();
    for (int look = 0; look < 500 && State(pid) != 'Z'; ++look) usleep(10000);
    EXPECT_TRUE(RunAndWait({"/bin/true"}, std::chrono::seconds(5)));
    EXPECT_EQ(State(pid), std::nullopt) << "the killed child is left a zombie";
  }
}

}  // namespace
}  // namespace sondel
