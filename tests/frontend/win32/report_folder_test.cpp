#include "system/report_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "frontend/win32/win32_platform.h"
#include "reports/report_folder_rule.h"
#include "support.h"
#include "system/win32_text.h"

namespace sondel::win32 {
namespace {

using test_support::PathToUtf8;
using test_support::ReadFile;
using test_support::TempFolder;
using test_support::TestProgramFolder;

std::filesystem::path PathOf(const ReportFolder& folder) { return Utf8ToWide(folder.path()); }

// Sets an environment variable for the scope, and puts the old value back.
class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, const std::wstring& value) : name_(name) {
    wchar_t saved[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(name, saved, MAX_PATH);
    if (length > 0 && length < MAX_PATH) saved_ = saved;
    SetEnvironmentVariableW(name, value.c_str());
  }
  ~ScopedVariable() { SetEnvironmentVariableW(name_, saved_ ? saved_->c_str() : nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const wchar_t* name_;
  std::optional<std::wstring> saved_;
};

TEST(ReportFolderTest, AFolderTheToolDeletedIsMadeAgainAndAnythingElseInItsPlaceIsRefused) {
  TempFolder user_temp;
  const std::filesystem::path folder = user_temp.path() / L"sondel-reports";
  std::filesystem::create_directory(folder);
  Win32Platform platform(TestProgramFolder() / L"probe_tool.exe", folder);
  const std::string report = PathToUtf8(folder / L"info.txt");

  std::filesystem::remove(folder);
  EXPECT_EQ(platform.ReportPath("info.txt"), report);
  EXPECT_TRUE(std::filesystem::is_directory(folder)) << "not made again";

  std::filesystem::remove(folder);
  std::ofstream(folder) << "a file in the folder's place";
  EXPECT_EQ(platform.ReportPath("info.txt"), "");
  EXPECT_TRUE(std::filesystem::is_regular_file(folder));
}

TEST(ReportFolderTest, IsANewPrivateFolderInTheTemporaryFolderRemovedWithItsContents) {
  // A temporary folder under a user name with spaces and non-ASCII letters.
  TempFolder user_temp(L"Utente \u00c5s\u00e9 \u540d");
  std::filesystem::path first_path;
  {
    ScopedVariable tmp(L"TMP", user_temp.path());
    std::optional<ReportFolder> first = ReportFolder::Make();
    std::optional<ReportFolder> second = ReportFolder::Make();
    ASSERT_TRUE(first && second);
    first_path = PathOf(*first);
    EXPECT_TRUE(std::filesystem::is_directory(first_path));
    EXPECT_TRUE(first->Intact());
    EXPECT_EQ(first_path.parent_path(), user_temp.path());
    EXPECT_NE(first->path(), second->path());
    std::ofstream(first_path / L"~info.tmp") << "report";
    // Only a file right inside is a report of its own; the marker and whatever lies elsewhere are not.
    const std::string report = PathToUtf8(first_path / L"~info.tmp");
    EXPECT_EQ(first->NameOf(report), "~info.tmp");
    EXPECT_TRUE(first->OpenReport(report));
    for (const std::filesystem::path& other : {first_path / L".lock", first_path / L"sub" / L"info.txt",
                                               user_temp.path() / L"info.txt", PathOf(*second) / L"info.txt"})
      EXPECT_FALSE(first->NameOf(PathToUtf8(other))) << other;
    EXPECT_TRUE(first->RemoveReport(report));
    EXPECT_FALSE(std::filesystem::exists(first_path / L"~info.tmp"));
    std::ofstream(first_path / L"~info.tmp") << "report";
  }
  EXPECT_FALSE(std::filesystem::exists(first_path));
}

TEST(ReportFolderTest, WhereTempAndTmpNameNoUsableFolderTheProfilesLocalTempServes) {
  TempFolder scratch;
  // A plain file where a folder should be, and a folder that is not there.
  std::ofstream(scratch.path() / L"not a folder") << "x";
  for (const std::filesystem::path& unusable : {scratch.path() / L"missing", scratch.path() / L"not a folder"}) {
    ScopedVariable tmp(L"TMP", unusable);
    ScopedVariable temp(L"TEMP", unusable);
    const std::optional<ReportFolder> folder = ReportFolder::Make();
    ASSERT_TRUE(folder) << unusable;
    const std::filesystem::path made = PathOf(*folder);
    EXPECT_TRUE(std::filesystem::is_directory(made));
    EXPECT_EQ(made.parent_path().filename(), L"Temp");
    EXPECT_EQ(made.parent_path().parent_path().filename(), L"Local");
  }
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / L"missing"));
}

TEST(ReportFolderTest, RemovesWhatTheToolLeftInsideSubfoldersAndReadOnlyFilesToo) {
  TempFolder user_temp;
  ScopedVariable tmp(L"TMP", user_temp.path());
  std::filesystem::path made;
  {
    const std::optional<ReportFolder> folder = ReportFolder::Make();
    ASSERT_TRUE(folder);
    made = PathOf(*folder);
    std::filesystem::create_directories(made / L"left" / L"deeper é");
    std::ofstream(made / L"left" / L"deeper é" / L"info.txt") << "report";
    std::ofstream(made / L"left" / L"read-only.txt") << "x";
    SetFileAttributesW((made / L"left" / L"read-only.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    std::ofstream(made / L"info.txt") << "report";
  }
  EXPECT_FALSE(std::filesystem::exists(made));
  EXPECT_TRUE(std::filesystem::is_empty(user_temp.path()));
}

const std::string kMarker(kReportFolderMarkerText);
constexpr wchar_t kBarName[] = L"sondel-0123456789abcdef";

// A file to make, its text, and whether it is read-only; a path ending in "/" is a folder.
struct Entry {
  std::wstring path;
  std::string text;
  bool read_only = false;
};

// Everything under a folder: each path with its text ("/" for a folder).
std::map<std::wstring, std::string> TreeOf(const std::filesystem::path& folder) {
  std::map<std::wstring, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::wstring relative = entry.path().lexically_relative(folder).wstring();
    tree[relative] = entry.is_directory() ? std::string("/") : ReadFile(entry.path());
  }
  return tree;
}

void Make(const std::filesystem::path& folder, const std::vector<Entry>& entries) {
  std::filesystem::create_directories(folder);
  for (const Entry& entry : entries) {
    const std::filesystem::path path = folder / entry.path;
    if (entry.path.ends_with(L"/")) {
      std::filesystem::create_directories(path);
    } else {
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary) << entry.text;
    }
  }
  // Read-only last, so that a read-only folder still got what goes inside it.
  for (const Entry& entry : entries) {
    if (entry.read_only) SetFileAttributesW((folder / entry.path).c_str(), FILE_ATTRIBUTE_READONLY);
  }
}

// The sweep of the folders that killed bars left, in a temporary folder of the test's own.
class AbandonedReportFoldersTest : public testing::Test {
 protected:
  TempFolder temp{L"Temp \u00e9 \u540d"};
  ScopedVariable tmp{L"TMP", temp.path()};
  ScopedVariable temp_variable{L"TEMP", temp.path()};
};

TEST_F(AbandonedReportFoldersTest, OnlyAFolderItsMarkerProvesAKilledBarsGoesAndItGoesWhole) {
  struct Case {
    const char* what;
    std::wstring name;
    std::vector<Entry> entries;
    bool removed;
  };
  const std::vector<Case> cases = {
      {"a killed bar's folder with its reports and a tool's temporary file",
       kBarName,
       {{L".lock", kMarker}, {L"info.txt", "report"}, {L"~info.tmp", "report"}, {L"~winipcfg-12-34-0.tmp", "part"}},
       true},
      {"a killed bar's folder with nothing but its marker", kBarName, {{L".lock", kMarker}}, true},
      {"a read-only report and a read-only marker",
       kBarName,
       {{L".lock", kMarker, true}, {L"info.txt", "r", true}},
       true},
      {"no marker", kBarName, {{L"info.txt", "report"}}, false},
      {"a marker of other text", kBarName, {{L".lock", "1234\n"}, {L"info.txt", "report"}}, false},
      {"a marker that holds more", kBarName, {{L".lock", kMarker + "more"}}, false},
      {"a marker that is a folder", kBarName, {{L".lock/", ""}, {L"info.txt", "report"}}, false},
      {"a file of the user's beside the marker", kBarName, {{L".lock", kMarker}, {L"photo.jpg", "photo"}}, false},
      {"a read-only folder tree beside the marker",
       kBarName,
       {{L".lock", kMarker},
        {L"info.txt", "report"},
        {L"left/inner/", ""},
        {L"left/inner/a.txt", "a", true},
        {L"left/", "", true}},
       false},
      {"a user's folder of a look-alike name", L"sondel-photos", {{L".lock", kMarker}}, false},
      {"upper-case digits, which no bar names", L"sondel-0123456789ABCDEF", {{L".lock", kMarker}}, false},
      {"a longer name", L"sondel-0123456789abcdef0", {{L".lock", kMarker}}, false},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.what);
    const std::filesystem::path folder = temp.path() / item.name;
    Make(folder, item.entries);
    const auto before = TreeOf(folder);
    ReportFolder::RemoveAbandoned();
    if (item.removed) {
      EXPECT_FALSE(std::filesystem::exists(folder));
    } else {
      ASSERT_TRUE(std::filesystem::is_directory(folder));
      EXPECT_EQ(TreeOf(folder), before) << "not left whole";
      for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
      std::filesystem::remove_all(folder);
    }
  }
}

TEST_F(AbandonedReportFoldersTest, ARunningBarsFolderAndOneWhoseReportIsStillOpenAreLeftWhole) {
  std::optional<ReportFolder> running = ReportFolder::Make();
  ASSERT_TRUE(running);
  const std::filesystem::path running_path = PathOf(*running);
  ASSERT_EQ(running_path.parent_path(), temp.path());
  std::ofstream(running_path / L"info.txt") << "report";

  // A killed bar's folder, but someone still reads its report: removing the rest would leave it half.
  const std::filesystem::path held = temp.path() / kBarName;
  Make(held, {{L".lock", kMarker}, {L"info.txt", "report"}});
  const HANDLE reader = CreateFileW((held / L"info.txt").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  const auto running_before = TreeOf(running_path);
  const auto held_before = TreeOf(held);

  ReportFolder::RemoveAbandoned();
  EXPECT_EQ(TreeOf(running_path), running_before);
  EXPECT_EQ(TreeOf(held), held_before);

  CloseHandle(reader);
  ReportFolder::RemoveAbandoned();
  EXPECT_FALSE(std::filesystem::exists(held)) << "once nobody holds it, the killed bar's folder goes";
  EXPECT_EQ(TreeOf(running_path), running_before);
  running->Remove();
  EXPECT_FALSE(std::filesystem::exists(running_path));
}

// A temporary folder full of killed bars' folders holds up no start for long: each sweep looks at a bounded number
// of them, and the starts that follow take the rest.
TEST_F(AbandonedReportFoldersTest, EachSweepLooksAtABoundedNumberAndTheNextOnesTakeTheRest) {
  constexpr int kFolders = 150;
  const auto left = [&] {
    return std::distance(std::filesystem::directory_iterator(temp.path()), std::filesystem::directory_iterator());
  };
  for (int index = 0; index < kFolders; ++index) {
    wchar_t name[32];
    swprintf(name, 32, L"sondel-%016x", static_cast<unsigned>(index));
    Make(temp.path() / name, {{L".lock", kMarker}, {L"info.txt", "report"}});
  }
  ReportFolder::RemoveAbandoned();
  const auto after_one = left();
  EXPECT_GT(after_one, 0);
  EXPECT_LT(after_one, kFolders);
  ReportFolder::RemoveAbandoned();
  EXPECT_EQ(left(), 0);
}

}  // namespace
}  // namespace sondel::win32
