#include "frontend/win32/win32_platform.h"

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it builds on.
#include <aclapi.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/form1.h"
#include "capture/capture_address.h"
#include "frontend/win32/form1_window.h"
#include "frontend/win32/resource_ids.h"
#include "frontend/win32/system_button_text.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/win32_text.h"
#include "support.h"

namespace sondel::win32 {
namespace {

using test_support::DialogDriver;
using test_support::PathToUtf8;
using test_support::PressButton;
using test_support::SeenDialog;
using test_support::TempFolder;
using test_support::TestProgramFolder;
using test_support::TypeAndPress;
using test_support::Utf8ToPath;

class ServicesTest : public testing::Test {
 protected:
  TempFolder reports;
  Win32Platform platform{TestProgramFolder() / L"probe_tool.exe", reports.path()};
};

TEST_F(ServicesTest, MessageBoxShowsEachLoneCarriageReturnAsALineBreakUnderTheGivenOrApplicationTitle) {
  struct Case {
    std::string text;
    MessageStyle style;
    std::optional<std::string_view> title;
    std::wstring shown_text;
    std::wstring shown_title;
    std::size_t icons;
  };
  const std::vector<Case> cases = {
      {"Errore durante l'utilizzo di Sondel.\rContattare l'autore ! :-)", MessageStyle::kIconExclamation, std::nullopt,
       L"Errore durante l'utilizzo di Sondel.\r\nContattare l'autore ! :-)", L"Sondel", 1},
      {"Informazioni su Sondel\r\rSondel versione 1.0", MessageStyle::kIconInformation, "Informazioni su Sondel",
       L"Informazioni su Sondel\r\n\r\nSondel versione 1.0", L"Informazioni su Sondel", 1},
      {"Appunti non pronti !", MessageStyle::kOk, std::nullopt, L"Appunti non pronti !", L"Sondel", 0},
  };
  for (const Case& c : cases) {
    DialogDriver driver([](HWND box) { PressButton(box, IDOK); });
    platform.ShowMessage(c.text, c.style, c.title);
    const SeenDialog seen = driver.get();
    EXPECT_EQ(seen.title, c.shown_title);
    std::size_t icons = 0;
    bool text_found = false;
    for (const SeenDialog::Control& control : seen.controls) {
      if (_wcsicmp(control.class_name.c_str(), L"Static") != 0) continue;
      if (control.shows_icon) ++icons;
      if (control.text == c.shown_text) text_found = true;
    }
    EXPECT_TRUE(text_found) << WideToUtf8(c.shown_text);
    EXPECT_EQ(icons, c.icons) << c.text;
    EXPECT_EQ(seen.TextsOf(L"Button"), std::vector<std::wstring>{L"OK"}) << c.text;
  }
}

TEST_F(ServicesTest, InputBoxGivesTheTypedTextOnOkAndTheEmptyTextOnCancel) {
  struct Case {
    std::wstring typed;
    int button;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {L"  anna@example.org ?x ", IDOK, "  anna@example.org ?x "},
      {L"caf\u00e9@example.org", IDOK, "caf\xC3\xA9@example.org"},
      {L"", IDOK, ""},
      {L"anna@example.org", IDCANCEL, ""},
  };
  for (const Case& c : cases) {
    std::wstring field_at_start = L"?";
    bool focus_in_field = false;
    DialogDriver driver([&](HWND box) {
      wchar_t text[64] = {};
      GetDlgItemTextW(box, IDC_INPUT_TEXT, text, 64);
      field_at_start = text;
      GUITHREADINFO focus{};
      focus.cbSize = sizeof(focus);
      GetGUIThreadInfo(GetWindowThreadProcessId(box, nullptr), &focus);
      focus_in_field = focus.hwndFocus == GetDlgItem(box, IDC_INPUT_TEXT);
      TypeAndPress(box, IDC_INPUT_TEXT, c.typed, c.button);
    });
    EXPECT_EQ(platform.InputBox("$$ Destinatario: $$", "Invia E-Mail"), c.answer);
    const SeenDialog seen = driver.get();
    EXPECT_EQ(seen.title, L"Invia E-Mail");
    EXPECT_EQ(field_at_start, L"");
    EXPECT_TRUE(focus_in_field) << "typing would not reach the field";
    EXPECT_EQ(seen.CountOf(L"Edit"), 1u);
    // The words of the system's own message boxes, where it has them.
    EXPECT_EQ(seen.TextsOf(L"Button"), (std::vector<std::wstring>{SystemButtonText(IDOK).value_or(L"OK"),
                                                                  SystemButtonText(IDCANCEL).value_or(L"Cancel")}));
    const std::vector<std::wstring> statics = seen.TextsOf(L"Static");
    EXPECT_NE(std::find(statics.begin(), statics.end(), L"$$ Destinatario: $$"), statics.end());
  }
}

TEST_F(ServicesTest, ClipboardRoundTripAsUnicodeText) {
  Form1Window window(GetModuleHandleW(nullptr), platform);
  const std::string sentence = "Indirizzo IP: 192.0.2.7 by Sondel \xE2\x82\xAC";
  ASSERT_TRUE(platform.SetClipboardText(sentence));

  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(data, nullptr);
  const std::wstring held = static_cast<const wchar_t*>(GlobalLock(data));
  GlobalUnlock(data);
  CloseClipboard();
  EXPECT_EQ(held, L"Indirizzo IP: 192.0.2.7 by Sondel \u20ac");
}

TEST_F(ServicesTest, ClipboardHeldOpenElsewhereFails) {
  Form1Window window(GetModuleHandleW(nullptr), platform);
  HWND other = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(OpenClipboard(other));
  EXPECT_FALSE(platform.SetClipboardText("Indirizzo IP: 192.0.2.7 by Sondel"));
  CloseClipboard();
  DestroyWindow(other);
  EXPECT_TRUE(platform.SetClipboardText("Indirizzo IP: 192.0.2.7 by Sondel"));
}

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

  Win32Platform platform(probe, folder.path());
  ASSERT_TRUE(platform.RunProgram(command_line, WindowState::kShowMinimized, std::chrono::seconds(20)));
  std::string expected;
  for (const std::string& word : words) expected += word + "\n";
  EXPECT_EQ(test_support::ReadFile(out), expected);
}

TEST(RunProgramTest, AMissingProgramFailsToStart) {
  TempFolder folder;
  const std::filesystem::path missing = folder.path() / L"winipcfg.exe";
  Win32Platform platform(missing, folder.path());
  EXPECT_FALSE(
      platform.RunProgram({PathToUtf8(missing), "/Batch", "x"}, WindowState::kShowMinimized, std::chrono::seconds(5)));
}

TEST(RunProgramTest, AProgramEndingWithAnErrorStatusFails) {
  TempFolder folder;
  const std::filesystem::path probe = TestProgramFolder() / L"probe_tool.exe";
  Win32Platform platform(probe, folder.path());
  EXPECT_FALSE(platform.RunProgram({PathToUtf8(probe), "/NoSuchMode", "x"}, WindowState::kShowMinimized,
                                   std::chrono::seconds(20)));
}

TEST(RunProgramTest, NoHandleButTheStandardOnesReachesTheProgramEvenWhereOneIsInheritable) {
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
  Win32Platform platform(probe, folder.path());
  ASSERT_TRUE(platform.RunProgram({PathToUtf8(probe), "/Handles", PathToUtf8(out)}, WindowState::kShowMinimized,
                                  std::chrono::seconds(20)));
  ASSERT_TRUE(std::filesystem::exists(out));
  const std::string listing = test_support::ReadFile(out);
  EXPECT_FALSE(test_support::ListsHandle(listing, event.get(), "Event")) << listing;
  EXPECT_FALSE(test_support::ListsHandle(listing, file.get(), "File")) << listing;
  EXPECT_EQ(listing, "") << "no handle marked inheritable at all";
}

// A limit past the probe's start: under Wine on a loaded machine a start now and then takes seconds, and a probe that
// starts another needs two. Under the bar's own limit the probe could be killed before it writes an id.
constexpr std::chrono::seconds kPastTheStartLimit{15};

TEST(RunProgramTest, AProgramRunningPastTheLimitIsKilled) {
  TempFolder folder;
  const std::filesystem::path probe = TestProgramFolder() / L"probe_tool.exe";
  const std::filesystem::path pid_file = folder.path() / L"pid.txt";
  Win32Platform platform(probe, folder.path());
  EXPECT_FALSE(platform.RunProgram({PathToUtf8(probe), "/Hang", PathToUtf8(pid_file)}, WindowState::kShowMinimized,
                                   kPastTheStartLimit));
  const std::string pid = test_support::ReadFile(pid_file);
  ASSERT_FALSE(pid.empty());
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(pid)));
  if (process != nullptr) {
    EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_OBJECT_0) << "still running";
    CloseHandle(process);
  }
}

TEST(RunProgramTest, WhatTheProgramStartedGoesWhenItEndsOrIsKilled) {
  struct Case {
    const char* mode;
    bool ended_by_itself;
  };
  for (const Case& c : {Case{"/Spawn", true}, Case{"/SpawnAndHang", false}}) {
    SCOPED_TRACE(c.mode);
    TempFolder folder;
    const std::filesystem::path probe = TestProgramFolder() / L"probe_tool.exe";
    const std::filesystem::path pid_file = folder.path() / L"child.txt";
    Win32Platform platform(probe, folder.path());
    EXPECT_EQ(platform.RunProgram({PathToUtf8(probe), c.mode, PathToUtf8(pid_file)}, WindowState::kShowMinimized,
                                  kPastTheStartLimit),
              c.ended_by_itself);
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
