#include "platform/posix/report_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

namespace sondel {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// A runtime folder and a temporary folder of the test's own, set as $XDG_RUNTIME_DIR and $TMPDIR.
class ReportFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("sondel-folders-" + std::to_string(std::random_device{}()));
    runtime_ = root_ / "runtime";
    temporary_ = root_ / "tmp";
    fs::create_directories(runtime_);
    fs::create_directories(temporary_);
    fs::permissions(root_, fs::perms::owner_all);
    fs::permissions(runtime_, fs::perms::owner_all);
    fs::permissions(temporary_, fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    setenv("TMPDIR", temporary_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("TMPDIR");
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  static std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path root_;
  fs::path runtime_;
  fs::path temporary_;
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

TEST_F(ReportFolderTest, AnUntrustedRuntimeFolderIsPassedOverForTheTemporaryFolder) {
  const fs::path trusted = root_ / "trusted";
  fs::create_directory(trusted);
  fs::permissions(trusted, fs::perms::owner_all);
  struct Case {
    const char* name;
    std::function<bool()> arrange;  // false: the case can't be set up here
  };
  const Case cases[] = {
      {"group may write", [&] { return chmod(runtime_.c_str(), 0770) == 0; }},
      {"others may write", [&] { return chmod(runtime_.c_str(), 0703) == 0; }},
      {"sticky but others may write", [&] { return chmod(runtime_.c_str(), 01777) == 0; }},
      {"another user's", [&] { return geteuid() == 0 && chown(runtime_.c_str(), kNobody, kNobody) == 0; }},
      {"a link to a trusted folder", [&] { return setenv("XDG_RUNTIME_DIR", (root_ / "link").c_str(), 1) == 0; }},
      {"relative", [&] { return setenv("XDG_RUNTIME_DIR", "runtime", 1) == 0; }},
      {"missing", [&] { return setenv("XDG_RUNTIME_DIR", (root_ / "missing").c_str(), 1) == 0; }},
      {"empty", [&] { return setenv("XDG_RUNTIME_DIR", "", 1) == 0; }},
      {"unset", [&] { return unsetenv("XDG_RUNTIME_DIR") == 0; }},
  };
  fs::create_directory_symlink(trusted, root_ / "link");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.arrange()) continue;
    {
      const std::optional<ReportFolder> folder = ReportFolder::Make();
      ASSERT_TRUE(folder);
      EXPECT_EQ(fs::path(folder->path()).parent_path(), temporary_);
      EXPECT_TRUE(Entries(runtime_).empty());
      EXPECT_TRUE(Entries(trusted).empty());
    }
    ASSERT_EQ(chmod(runtime_.c_str(), 0700), 0);
    ASSERT_EQ(chown(runtime_.c_str(), geteuid(), getegid()), 0);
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

TEST_F(ReportFolderTest, RemovesOnlyTheFoldersOfBarsNoLongerRunning) {
  const auto make_left_behind = [&](const fs::path& parent, const std::string& name, bool with_lock) {
    fs::create_directory(parent / name);
    fs::permissions(parent / name, fs::perms::owner_all);
    std::ofstream(parent / name / "info.txt") << "report";
    if (with_lock) std::ofstream(parent / name / ".lock");
  };
  make_left_behind(runtime_, "sondel-killed", true);
  make_left_behind(temporary_, "sondel-Killed", true);
  make_left_behind(runtime_, "sondel-nolock", false);
  make_left_behind(runtime_, "sondel-notours-", true);
  make_left_behind(runtime_, "other-abcdef", true);
  std::ofstream(temporary_ / "target") << "kept";
  fs::create_directory_symlink(temporary_, runtime_ / "sondel-linked");
  if (geteuid() == 0) {
    make_left_behind(runtime_, "sondel-nobody", true);
    ASSERT_EQ(chown((runtime_ / "sondel-nobody").c_str(), kNobody, kNobody), 0);
  }
  // A bar that runs, and one that runs and holds the lock through another descriptor, as a second process would.
  const std::optional<ReportFolder> running = ReportFolder::Make();
  ASSERT_TRUE(running);
  make_left_behind(runtime_, "sondel-locked", true);
  const int held = open((runtime_ / "sondel-locked" / ".lock").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  ReportFolder::RemoveAbandoned();
  close(held);

  std::vector<std::string> expected = {"other-abcdef",  "sondel-linked",   "sondel-locked",
                                       "sondel-nolock", "sondel-notours-", fs::path(running->path()).filename()};
  if (geteuid() == 0) expected.push_back("sondel-nobody");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(runtime_), expected);
  EXPECT_EQ(Entries(temporary_), std::vector<std::string>{"target"});
  EXPECT_TRUE(running->Intact());
}

}  // namespace
}  // namespace sondel
