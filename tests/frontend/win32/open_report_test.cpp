#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it builds on.
#include <aclapi.h>

#include <filesystem>
#include <fstream>

#include "capture/capture_address.h"
#include "frontend/win32/win32_platform.h"
#include "support.h"
#include "system/win32_text.h"

namespace sondel::win32 {
namespace {

using test_support::PathToUtf8;
using test_support::TempFolder;
using test_support::TestProgramFolder;

// Makes the file's owner the system account; false where this user may not give a file away.
bool GiveToSystem(const std::filesystem::path& file) {
  SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
  PSID system = nullptr;
  if (!AllocateAndInitializeSid(&nt_authority, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system))
    return false;
  std::wstring name = file.wstring();
  bool given = SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, system, nullptr, nullptr,
                                     nullptr) == ERROR_SUCCESS;
  // Some file systems keep no owner of their own (Wine on a Unix one): the file is given away only if it says so.
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  given = given && GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                         nullptr, nullptr, &descriptor) == ERROR_SUCCESS;
  given = given && owner != nullptr && EqualSid(owner, system);
  LocalFree(descriptor);
  FreeSid(system);
  return given;
}

TEST(ReportOpenTest, OnlyARegularFileIsRead) {
  TempFolder folder;
  Win32Platform platform(TestProgramFolder() / L"probe_tool.exe", folder.path());
  const std::filesystem::path report = folder.path() / L"info.txt";
  std::ofstream(report) << "1\n2\n3\n4\n5\nsixth line\n";
  std::filesystem::create_directory(folder.path() / L"a folder");

  ASSERT_TRUE(platform.OpenTextFile(PathToUtf8(report)));
  for (int line = 1; line < kAddressLine; ++line) EXPECT_TRUE(platform.ReadLine(0));
  EXPECT_EQ(platform.ReadLine(kAddressLastCharacter), "sixth line");
  EXPECT_TRUE(platform.CloseTextFile());

  for (const wchar_t* name : {L"a folder", L"missing.txt"}) {
    EXPECT_FALSE(platform.OpenTextFile(PathToUtf8(folder.path() / name))) << WideToUtf8(name);
  }
}

TEST(ReportOpenTest, AReportThatSomeoneElseOwnsIsNotRead) {
  TempFolder folder;
  Win32Platform platform(TestProgramFolder() / L"probe_tool.exe", folder.path());
  const std::filesystem::path report = folder.path() / L"info.txt";
  std::ofstream(report) << "1\n2\n3\n4\n5\nsixth line\n";
  if (!GiveToSystem(report)) GTEST_SKIP() << "this user can't give a file to the system account here";
  EXPECT_FALSE(platform.OpenTextFile(PathToUtf8(report))) << "a report that someone else owns";
}

}  // namespace
}  // namespace sondel::win32
