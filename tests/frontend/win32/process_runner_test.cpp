#include "system/process_runner.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support.h"
#include "system/unique_handle.h"

namespace sondel::win32 {
namespace {

using test_support::PathToUtf8;
using test_support::TempFolder;
using test_support::TestProgramFolder;

TEST(QuoteCommandLineTest, TheStartedProgramGetsBackEveryWordUnchanged) {
  // Spaces and non-ASCII letters in the program's own folder, as under a user name like "Zoë Rossi".
  TempFolder folder(L"Zo\u00eb Rossi \u540d");
  const std::filesystem::path probe = folder.path() / L"probe tool.exe";
  std::filesystem::copy_file(TestProgramFolder() / L"probe_tool.exe", probe);
  const std::filesystem::path out = folder.path() / L"w\u00f6rds.txt";
  const std::vector<std::string> words = {"plain",    "two words", "quote\"inside", "trailing\\",
                                          "a\\\\\"b", "",          "tab\there",     "\xC3\xA8 \xE5\x90\x8D"};
  std::vector<std::string> command_line = {PathToUtf8(probe), "/Echo", PathToUtf8(out)};
  command_line.insert(command_line.end(), words.begin(), words.end());

  ASSERT_TRUE(RunAndWait(command_line, std::chrono::seconds(20)));
  std::string expected;
  for (const std::string& word : words) expected += word + "\n";
  EXPECT_EQ(test_support::ReadFile(out), expected);
}

TEST(ProcessRunner, AMissingProgramFailsToStart) {
  TempFolder folder;
  const std::filesystem::path missing = folder.path() / L"winipcfg.exe";
  EXPECT_FALSE(RunAndWait({PathToUtf8(missing), "/Batch", "x"}, std::chrono::seconds(5)));
}

TEST(ProcessRunner, AProgramEndingWithAnErrorStatusFails) {
  const std::filesystem::path probe = TestProgramFolder() / L"probe_tool.exe";
  EXPECT_FALSE(RunAndWait({PathToUtf8(probe), "/NoSuchMode", "x"}, std::chrono::seconds(20)));
}

TEST(ProcessRunner, NoHandleButTheStandardOnesReachesTheProgramEvenWhereOneIsInheritable) {
  TempFolder folder;
  const std::filesystem::path probe = TestProgramFolder() / L"probe_tool.exe";
  const std::filesystem::path out = folder.path() / L"handles.txt";
  // Handles that anything inheriting would pass on: an event and an open file.
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  const UniqueHandle event(CreateEventW(&inheritable, TRUE, FALSE, nullptr));
  const HANDLE opened = CreateFileW((folder.path() / L"open.txt").c_str(), GENERIC_WRITE, 0, &inheritable, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_TRUE(event && opened != INVALID_HANDLE_VALUE);
  const UniqueHandle file(opened);
  ASSERT_TRUE(RunAndWait({PathToUtf8(probe), "/Handles", PathToUtf8(out)}, std::chrono::seconds(20)));
  ASSERT_TRUE(std::filesystem::exists(out));
  const std::string listing = test_support::ReadFile(out);
  EXPECT_FALSE(test_support::ListsHandle(listing, event.get(), "Event")) << listing;
  EXPECT_FALSE(test_support::ListsHandle(listing, file.get(), "File")) << listing;
  EXPECT_EQ(listing, "") << "no handle marked inheritable at all";
}

// A limit past the probe's start: under Wine on a loaded machine a start now and then takes seconds, and a probe that
// starts another needs two. Under the bar's own limit the probe could be killed before it writes an id.
constexpr std::chrono::seconds kPastTheStartLimit{15};

TEST(ProcessRunner, AProgramRunningPastTheLimitIsKilled) {
  TempFolder folder;
  const std::filesystem::path probe = TestProgramFolder() / L"probe_tool.exe";
  const std::filesystem::path pid_file = folder.path() / L"pid.txt";
  EXPECT_FALSE(RunAndWait({PathToUtf8(probe), "/Hang", PathToUtf8(pid_file)}, kPastTheStartLimit));
  const std::string pid = test_support::ReadFile(pid_file);
  ASSERT_FALSE(pid.empty());
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(pid)));
  if (process != nullptr) {
    EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_OBJECT_0) << "still running";
    CloseHandle(process);
  }
}

TEST(ProcessRunner, WhatTheProgramStartedGoesWhenItEndsOrIsKilled) {
  struct Case {
    const char* mode;
    bool ended_by_itself;
  };
  for (const Case& c : {Case{"/Spawn", true}, Case{"/SpawnAndHang", false}}) {
    SCOPED_TRACE(c.mode);
    TempFolder folder;
    const std::filesystem::path probe = TestProgramFolder() / L"probe_tool.exe";
    const std::filesystem::path pid_file = folder.path() / L"child.txt";
    EXPECT_EQ(RunAndWait({PathToUtf8(probe), c.mode, PathToUtf8(pid_file)}, kPastTheStartLimit), c.ended_by_itself);
    const std::string pid = test_support::ReadFile(pid_file);
    ASSERT_FALSE(pid.empty());
    HANDLE child = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(pid)));
    if (child != nullptr) {
      // Killing is asynchronous; it takes a moment at most.
      EXPECT_EQ(WaitForSingleObject(child, 2000), WAIT_OBJECT_0) << "the child still runs";
      CloseHandle(child);
    }
  }
}

}  // namespace
}  // namespace sondel::win32
