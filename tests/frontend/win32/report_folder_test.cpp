#include "platform/win32/report_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "frontend/win32/win32_platform.h"
#include "support.h"

namespace sondel::win32 {
namespace {

using test_support::PathToUtf8;
using test_support::TempFolder;
using test_support::TestProgramFolder;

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
    ReportFolder first;
    ReportFolder second;
    first_path = first.path();
    EXPECT_TRUE(std::filesystem::is_directory(first_path));
    EXPECT_EQ(first_path.parent_path(), user_temp.path());
    EXPECT_NE(first.path(), second.path());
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
    ReportFolder folder;
    ASSERT_FALSE(folder.path().empty()) << unusable;
    const std::filesystem::path made = folder.path();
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
    ReportFolder folder;
    made = folder.path();
    std::filesystem::create_directories(made / L"left" / L"deeper é");
    std::ofstream(made / L"left" / L"deeper é" / L"info.txt") << "report";
    std::ofstream(made / L"left" / L"read-only.txt") << "x";
    SetFileAttributesW((made / L"left" / L"read-only.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    std::ofstream(made / L"info.txt") << "report";
  }
  EXPECT_FALSE(std::filesystem::exists(made));
  EXPECT_TRUE(std::filesystem::is_empty(user_temp.path()));
}

}  // namespace
}  // namespace sondel::win32
