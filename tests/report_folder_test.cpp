#include "system/report_folder.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "reports/report_folder_rule.h"
#include "system/child_wait.h"
#include "system/unique_fd.h"
#include "tests/support/temp_folder.h"

namespace sondel {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// A runtime folder and a temporary folder of the test's own, set as $XDG_RUNTIME_DIR and $TMPDIR.
class ReportFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(runtime_);
    fs::create_directories(temporary_);
    fs::permissions(runtime_, fs::perms::owner_all);
    fs::permissions(temporary_, fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    setenv("TMPDIR", temporary_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("TMPDIR");
  }

  static std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Make passes over $XDG_RUNTIME_DIR as it now stands for the temporary folder, and leaves nothing in the runtime
  // folder.
  void ExpectMadeInTheTemporaryFolder() {
    const std::optional<ReportFolder> folder = ReportFolder::Make();
    ASSERT_TRUE(folder);
    EXPECT_EQ(fs::path(folder->path()).parent_path(), temporary_);
    EXPECT_TRUE(Entries(runtime_).empty());
  }

  test_support::TempFolder temp_folder_{"sondel-folders"};
  const fs::path root_ = temp_folder_.path();
  const fs::path runtime_ = root_ / "runtime";
  const fs::path temporary_ = root_ / "tmp";
};

TEST_F(ReportFolderTest, IsPrivateUnderATrustedRuntimeFolderAndGoesWithAllItHolds) {
  fs::path path;
  {
    const std::optional<ReportFolder> folder = ReportFolder::Make();
    ASSERT_TRUE(folder);
    path = folder->path();
    EXPECT_EQ(fs::path(path).parent_path(), runtime_);
    struct stat status {};
    ASSERT_EQ(lstat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_TRUE(folder->Intact());
    EXPECT_EQ(folder->NameOf(path / "info.txt"), "info.txt");
    EXPECT_FALSE(folder->NameOf(path / "sub/info.txt"));
    EXPECT_FALSE(folder->NameOf(runtime_ / "info.txt"));
    EXPECT_FALSE(folder->NameOf(path.string() + "x/info.txt"));

    // What a tool may leave behind, a link out of the folder among it.
    std::ofstream(temporary_ / "outside") << "kept";
    std::ofstream(path / "info.txt") << "report";
    fs::create_directories(path / "sub" / "deeper");
    std::ofstream(path / "sub" / "deeper" / "file") << "x";
    fs::create_symlink(temporary_, path / "link");
    fs::permissions(path / "sub", fs::perms::none);
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
  EXPECT_EQ(Entries(temporary_), std::vector<std::string>{"outside"});
}

TEST_F(ReportFolderTest, AsAUserItGoesWholeWithTheReadOnlyFoldersThatTheToolLeftInIt) {
  // Root may remove from a read-only folder; a user may not until it is opened up again.
  if (geteuid() != 0) GTEST_SKIP() << "only root can become another user";
  ASSERT_EQ(chown(runtime_.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chown(temporary_.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chown(root_.c_str(), kNobody, kNobody), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
        setresuid(kNobody, kNobody, kNobody) != 0)
      _exit(2);
    std::string path;
    {
      const std::optional<ReportFolder> folder = ReportFolder::Make();
      if (!folder) _exit(3);
      path = folder->path();
      std::error_code error;
      fs::create_directories(path + "/sub/deeper", error);
      std::ofstream(path + "/sub/deeper/file") << "x";
      std::ofstream(path + "/sub/file") << "x";
      fs::permissions(path + "/sub/deeper", fs::perms::owner_read | fs::perms::owner_exec, error);
      fs::permissions(path + "/sub", fs::perms::owner_read | fs::perms::owner_exec, error);
      if (error) _exit(4);
    }
    _exit(fs::exists(fs::symlink_status(path)) ? 1 : 0);
  }
  const std::optional<int> status = WaitForExit(child, std::chrono::seconds(10));
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0) << "1: the folder was left, 2-4: the set-up failed";
  EXPECT_TRUE(Entries(runtime_).empty());
}

TEST_F(ReportFolderTest, AnUntrustedRuntimeFolderIsPassedOverForTheTemporaryFolder) {
  const fs::path trusted = root_ / "trusted";
  fs::create_directory(trusted);
  fs::permissions(trusted, fs::perms::owner_all);
  struct Case {
    const char* name;
    std::function<int()> arrange;  // 0 once set up, as the system calls give it
  };
  const Case cases[] = {
      {"group may write", [&] { return chmod(runtime_.c_str(), 0770); }},
      {"others may write", [&] { return chmod(runtime_.c_str(), 0703); }},
      {"sticky but others may write", [&] { return chmod(runtime_.c_str(), 01777); }},
      {"a link to a trusted folder", [&] { return setenv("XDG_RUNTIME_DIR", (root_ / "link").c_str(), 1); }},
      {"relative", [&] { return setenv("XDG_RUNTIME_DIR", "runtime", 1); }},
      {"missing", [&] { return setenv("XDG_RUNTIME_DIR", (root_ / "missing").c_str(), 1); }},
      {"empty", [&] { return setenv("XDG_RUNTIME_DIR", "", 1); }},
      {"unset", [&] { return unsetenv("XDG_RUNTIME_DIR"); }},
  };
  fs::create_directory_symlink(trusted, root_ / "link");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.arrange(), 0);
    ExpectMadeInTheTemporaryFolder();
    EXPECT_TRUE(Entries(trusted).empty());
    ASSERT_EQ(chmod(runtime_.c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  // A temporary folder that others may write to without the sticky bit is passed over as well.
  ASSERT_EQ(chmod(runtime_.c_str(), 0777), 0);
  ASSERT_EQ(chmod(temporary_.c_str(), 0777), 0);
  const std::optional<ReportFolder> folder = ReportFolder::Make();
  if (folder) {
    EXPECT_EQ(fs::path(folder->path()).parent_path(), "/tmp");
  }
  EXPECT_TRUE(Entries(temporary_).empty());
}

TEST_F(ReportFolderTest, AnotherUsersRuntimeFolderIsPassedOverForTheTemporaryFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  ASSERT_EQ(chown(runtime_.c_str(), kNobody, kNobody), 0);
  ExpectMadeInTheTemporaryFolder();
}

TEST_F(ReportFolderTest, IsNoLongerIntactOnceTheToolHasDeletedOrOpenedItOrItsLock) {
  const struct Case {
    const char* name;
    void (*spoil)(const fs::path& folder);
  } cases[] = {
      {"deleted", [](const fs::path& f) { fs::remove_all(f); }},
      {"unreadable", [](const fs::path& f) { fs::permissions(f, fs::perms::none); }},
      {"opened to others", [](const fs::path& f) { fs::permissions(f, fs::perms::owner_all | fs::perms::others_all); }},
      {"replaced by a link",
       [](const fs::path& f) {
         fs::rename(f, f.string() + "-moved");
         fs::create_directory_symlink(f.string() + "-moved", f);
       }},
      {"lock deleted", [](const fs::path& f) { fs::remove(f / ".lock"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ReportFolder> folder = ReportFolder::Make();
    ASSERT_TRUE(folder);
    c.spoil(folder->path());
    EXPECT_FALSE(folder->Intact());
    const std::string old_path = folder->path();
    // Its successor is made at once, and the old one goes as far as it is still the bar's.
    folder = ReportFolder::Make();
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->Intact());
    EXPECT_NE(folder->path(), old_path);
    EXPECT_FALSE(fs::exists(fs::symlink_status(old_path)) && fs::is_directory(fs::symlink_status(old_path)));
    folder.reset();
    std::error_code ignored;
    fs::remove_all(old_path, ignored);
    fs::remove_all(old_path + "-moved", ignored);
    EXPECT_TRUE(Entries(runtime_).empty());
  }
}

// A folder that a bar left behind when it was killed, with a report in it and, `with_lock`, its marker.
void MakeLeftBehind(const fs::path& parent, const std::string& name, bool with_lock) {
  fs::create_directory(parent / name);
  fs::permissions(parent / name, fs::perms::owner_all);
  std::ofstream(parent / name / "info.txt") << "report";
  if (with_lock) std::ofstream(parent / name / ".lock") << kReportFolderMarkerText;
}

// A listing of everything under `folder`, each entry's path and, for a file, its text: what "left whole" compares.
std::vector<std::string> Tree(const fs::path& folder) {
  std::vector<std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::string line = fs::relative(entry.path(), folder).string();
    if (entry.is_regular_file() && !entry.is_symlink()) {
      std::ifstream in(entry.path());
      line += "=" + std::string(std::istreambuf_iterator<char>(in), {});
    }
    tree.push_back(line);
  }
  std::sort(tree.begin(), tree.end());
  return tree;
}

TEST_F(ReportFolderTest, RemovesOnlyTheFoldersOfBarsNoLongerRunning) {
  MakeLeftBehind(runtime_, "sondel-killed", true);
  MakeLeftBehind(temporary_, "sondel-Killed", true);
  MakeLeftBehind(runtime_, "sondel-nolock", false);
  MakeLeftBehind(runtime_, "sondel-notours-", true);
  MakeLeftBehind(runtime_, "other-abcdef", true);
  std::ofstream(temporary_ / "target") << "kept";
  fs::create_directory_symlink(temporary_, runtime_ / "sondel-linked");
  // A bar that runs, and one that runs and holds the lock through another descriptor, as a second process would.
  const std::optional<ReportFolder> running = ReportFolder::Make();
  ASSERT_TRUE(running);
  MakeLeftBehind(runtime_, "sondel-locked", true);
  const int held = open((runtime_ / "sondel-locked" / ".lock").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  ReportFolder::RemoveAbandoned();
  close(held);

  std::vector<std::string> expected = {"other-abcdef",  "sondel-linked",   "sondel-locked",
                                       "sondel-nolock", "sondel-notours-", fs::path(running->path()).filename()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(runtime_), expected);
  EXPECT_EQ(Entries(temporary_), std::vector<std::string>{"target"});
  EXPECT_TRUE(running->Intact());
}

TEST_F(ReportFolderTest, RemovesAFolderWholeOnlyWhenItsMarkerProvesItABarsAndLeavesAnyOtherWhole) {
  const std::string marker(kReportFolderMarkerText);
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> fill;
    bool removed;
  };
  const auto write = [](const fs::path& at, const std::string& text) { std::ofstream(at) << text; };
  const std::vector<Case> cases = {
      {"sondel-killed",
       [&](const fs::path& at) {
         write(at / ".lock", marker);
         write(at / "info.txt", "report");
         write(at / "~info.tmp", "report");
         write(at / ".winipcfg-Ab12Cd", "half a report");
       },
       true},
      {"sondel-marker", [&](const fs::path& at) { write(at / ".lock", marker); }, true},
      {"sondel-photos",
       [&](const fs::path& at) {
         write(at / ".lock", "");
         write(at / "beach.jpg", "photo");
       },
       false},
      {"sondel-photoz",
       [&](const fs::path& at) {
         write(at / ".lock", marker);
         write(at / "beach.jpg", "photo");
       },
       false},
      {"sondel-wrongm",
       [&](const fs::path& at) {
         write(at / ".lock", marker + "x");
         write(at / "info.txt", "report");
       },
       false},
      {"sondel-nomark", [&](const fs::path& at) { write(at / "info.txt", "report"); }, false},
      {"sondel-rotree",
       [&](const fs::path& at) {
         write(at / ".lock", marker);
         fs::create_directories(at / "album" / "deeper");
         write(at / "album" / "deeper" / "beach.jpg", "photo");
         fs::permissions(at / "album", fs::perms::owner_read | fs::perms::owner_exec);
       },
       false},
      {"sondel-dirrep",
       [&](const fs::path& at) {
         write(at / ".lock", marker);
         fs::create_directory(at / "info.txt");
       },
       false},
      {"sondel-lnkmrk",
       [&](const fs::path& at) {
         write(at.parent_path() / "marker-elsewhere", marker);
         fs::create_symlink(at.parent_path() / "marker-elsewhere", at / ".lock");
       },
       false},
      {"sondel-rdonly",
       [&](const fs::path& at) {
         write(at / ".lock", marker);
         write(at / "info.txt", "report");
         fs::permissions(at, fs::perms::owner_read | fs::perms::owner_exec);
       },
       false},
  };
  for (const Case& c : cases) {
    fs::create_directory(runtime_ / c.name);
    fs::permissions(runtime_ / c.name, fs::perms::owner_all);
    c.fill(runtime_ / c.name);
  }
  // A marker that reads right and that a running bar holds.
  MakeLeftBehind(runtime_, "sondel-living", true);
  const UniqueFd held(open((runtime_ / "sondel-living" / ".lock").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(flock(held.get(), LOCK_EX), 0);
  const std::vector<std::string> before = Tree(runtime_);

  ReportFolder::RemoveAbandoned();

  std::vector<std::string> expected;
  for (const std::string& line : before) {
    const bool gone = std::any_of(std::begin(cases), std::end(cases), [&](const Case& c) {
      return c.removed && (line == c.name || line.rfind(std::string(c.name) + "/", 0) == 0);
    });
    if (!gone) expected.push_back(line);
  }
  EXPECT_EQ(Tree(runtime_), expected);
  fs::permissions(runtime_ / "sondel-rotree" / "album", fs::perms::owner_all);
  fs::permissions(runtime_ / "sondel-rdonly", fs::perms::owner_all);
}

TEST_F(ReportFolderTest, LeavesTheFolderOfAnotherUserAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  MakeLeftBehind(runtime_, "sondel-nobody", true);
  ASSERT_EQ(chown((runtime_ / "sondel-nobody").c_str(), kNobody, kNobody), 0);
  ReportFolder::RemoveAbandoned();
  EXPECT_EQ(Entries(runtime_), std::vector<std::string>{"sondel-nobody"});
}

}  // namespace
}  // namespace sondel
