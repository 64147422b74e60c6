// The real winipcfg where the system fails it: a full standard output, a reader gone, or a kernel that won't list
// the adapters, must not pass for success; and every kind of file a user may name for the report.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "run_program_posix.h"
#include "support.h"
#include "system/unique_fd.h"

namespace winipcfg_test {
namespace {

namespace fs = std::filesystem;

using ToolTest = ReportFolder;

TEST_F(ToolTest, FullStandardOutputEndsWithStatusOne) {
  for (const char* word : {"", "/?", "--version"}) {
    std::vector<std::string> argv{Tool()};
    if (*word != '\0') argv.emplace_back(word);
    const Outcome outcome = RunProgram(argv, "/dev/full");
    EXPECT_TRUE(outcome.ended) << word;
    EXPECT_EQ(outcome.exit_status, 1) << word;
    EXPECT_EQ(outcome.errors.rfind("winipcfg: cannot write the standard output: ", 0), 0u) << outcome.errors;
  }
}

TEST_F(ToolTest, ClosedPipeEndsWithStatusOne) {
  for (const char* word : {"", "/?"}) {
    std::vector<std::string> argv{Tool()};
    if (*word != '\0') argv.emplace_back(word);
    const Outcome outcome = RunProgramWithoutReader(argv);
    EXPECT_TRUE(outcome.ended) << word << ": killed by a signal";
    EXPECT_EQ(outcome.exit_status, 1) << word;
    EXPECT_EQ(outcome.errors, "winipcfg: cannot write the standard output: Broken pipe\n") << word;
  }
}

TEST_F(ToolTest, WordsEchoedToStandardErrorAreEscaped) {
  const Outcome outcome = RunProgram({Tool(), "/x\x1b]0;title\a\r\n"});
  EXPECT_EQ(outcome.exit_status, 2);
  EXPECT_EQ(outcome.errors.substr(0, outcome.errors.find('\n')),
            "winipcfg: unknown argument '/x\\x1b]0;title\\x07\\x0d\\x0a'");
}

// Each kind of file a user may name, written by root and by a user without privileges. Made by root in a folder
// of the writer's own; `check` looks at what the report left there.
struct Target {
  const char* name;
  std::function<void(const fs::path&)> make;
  int status;
  std::function<void(const fs::path&, const Outcome&)> check;
};

bool IsReport(const std::string& text) {
  return text.rfind("Sondel IP Configuration\n", 0) == 0 && Lines(text).size() >= 6;
}

TEST_F(ToolTest, BatchWritesEveryKindOfFileAsFitsAndRefusesTheRest) {
  if (geteuid() != 0) GTEST_SKIP() << "device nodes and a second user need root";
  const uid_t user = 65534;
  // The file a link leads to is another user's, private to them, with a second name: writing it through the link, as
  // a redirection does, keeps all three where replacing it would not.
  ino_t linked_inode = 0;
  const auto linked = [](const fs::path& at) { return at.parent_path() / "real.txt"; };
  const std::vector<Target> targets = {
      {"new file", [](const fs::path&) {}, 0,
       [](const fs::path& at, const Outcome&) { EXPECT_TRUE(IsReport(ReadFile(at))); }},
      {"link to a file",
       [&](const fs::path& at) {
         std::ofstream(linked(at)) << "old";
         ASSERT_EQ(chown(linked(at).c_str(), user, user), 0);
         fs::permissions(linked(at), fs::perms::owner_read | fs::perms::owner_write);
         fs::create_hard_link(linked(at), at.parent_path() / "hard.txt");
         fs::create_symlink("real.txt", at);
         struct stat status {};
         ASSERT_EQ(stat(linked(at).c_str(), &status), 0);
         linked_inode = status.st_ino;
       },
       0,
       [&](const fs::path& at, const Outcome&) {
         EXPECT_TRUE(fs::is_symlink(at)) << "the link is kept";
         struct stat status {};
         ASSERT_EQ(stat(linked(at).c_str(), &status), 0);
         EXPECT_EQ(status.st_ino, linked_inode);
         EXPECT_EQ(status.st_uid, user);
         EXPECT_EQ(status.st_mode & 07777, 0600u);
         EXPECT_TRUE(IsReport(ReadFile(at.parent_path() / "hard.txt")));
       }},
      {"link to nothing", [](const fs::path& at) { fs::create_symlink("made.txt", at); }, 0,
       [](const fs::path& at, const Outcome&) {
         EXPECT_TRUE(fs::is_symlink(at)) << "the link is kept";
         EXPECT_TRUE(IsReport(ReadFile(at.parent_path() / "made.txt")));
       }},
      {"character device",
       [](const fs::path& at) { ASSERT_EQ(mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << "mknod"; }, 0,
       [](const fs::path& at, const Outcome&) { EXPECT_TRUE(fs::is_character_file(at)) << "never replaced"; }},
      {"FIFO with a reader", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0666), 0); }, 0,
       [](const fs::path& at, const Outcome&) { EXPECT_TRUE(fs::is_fifo(at)) << "never replaced"; }},
      {"FIFO nobody reads", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0666), 0); }, 1,
       [](const fs::path& at, const Outcome& outcome) {
         EXPECT_TRUE(fs::is_fifo(at));
         EXPECT_NE(outcome.errors.find("no program reads the FIFO"), std::string::npos) << outcome.errors;
       }},
      {"folder", [](const fs::path& at) { fs::create_directory(at); }, 1,
       [](const fs::path& at, const Outcome& outcome) {
         EXPECT_TRUE(fs::is_empty(at));
         EXPECT_NE(outcome.errors.find("Is a directory"), std::string::npos) << outcome.errors;
       }},
      {"/dev/stdout on a pipe", [](const fs::path&) {}, 0,
       [](const fs::path&, const Outcome& outcome) { EXPECT_TRUE(IsReport(outcome.output)) << outcome.output; }},
  };
  for (const bool as_user : {false, true}) {
    for (const Target& target : targets) {
      SCOPED_TRACE(std::string(target.name) + (as_user ? ", as a user" : ", as root"));
      const fs::path home = folder_ / (as_user ? "user" : "root");
      fs::remove_all(home);
      fs::create_directory(home);
      const bool to_stdout = std::string(target.name).find("/dev/stdout") != std::string::npos;
      const fs::path at = home / "report";
      target.make(at);
      if (as_user) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder_))
          ASSERT_EQ(lchown(entry.path().c_str(), user, user), 0);
        ASSERT_EQ(chown(folder_.c_str(), user, user), 0);
      }
      // The reader is there before the tool opens the FIFO, and reads once it has ended.
      const sondel::UniqueFd reader(
          std::string(target.name) == "FIFO with a reader" ? open(at.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1);
      std::vector<std::string> argv;
      if (as_user)
        argv = {WINIPCFG_SETPRIV, "--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all", "--"};
      argv.insert(argv.end(), {Tool(), "/Batch", to_stdout ? std::string("/dev/stdout") : Utf8(at)});
      const Outcome outcome = RunProgram(argv);
      EXPECT_TRUE(outcome.ended);
      EXPECT_EQ(outcome.exit_status, target.status) << outcome.errors;
      if (target.status != 0) {
        EXPECT_EQ(outcome.errors.rfind("winipcfg: cannot write '", 0), 0u) << outcome.errors;
      }
      target.check(at, outcome);
      if (reader) {
        std::array<char, 65536> buffer{};
        const ssize_t got = read(reader.get(), buffer.data(), buffer.size());
        ASSERT_GT(got, 0);
        EXPECT_TRUE(IsReport(std::string(buffer.data(), static_cast<std::size_t>(got))));
      }
      for (const fs::directory_entry& entry : fs::directory_iterator(home))
        EXPECT_EQ(entry.path().filename().string().rfind(".winipcfg-", 0), std::string::npos) << "temporary left";
    }
  }
}

TEST_F(ToolTest, BatchToTheStandardOutputFileKeepsWhatItHeld) {
  // `winipcfg /Batch /dev/stdout >>log`: the log is written on, not replaced.
  const fs::path log = folder_ / "log";
  std::ofstream(log) << "earlier\n";
  const Outcome outcome = RunProgramAppendingTo({Tool(), "/Batch", "/dev/stdout"}, Utf8(log));
  EXPECT_EQ(outcome.exit_status, 0) << outcome.errors;
  const std::string text = ReadFile(log);
  EXPECT_EQ(text.rfind("earlier\n", 0), 0u) << text;
  EXPECT_TRUE(IsReport(text.substr(8))) << text;
}

TEST_F(ToolTest, AdaptersTheSystemWontListEndWithStatusThreeAndNoReport) {
  // Every socket refused, as a sandbox may refuse netlink. Leak checking does not work under the tracer.
  ExpectNoAdaptersListed({"/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0", WINIPCFG_STRACE, "-f", "-qq", "-o",
                          "/dev/null", "-e", "inject=socket:error=EACCES", Tool()},
                         folder_);
}

}  // namespace
}  // namespace winipcfg_test
