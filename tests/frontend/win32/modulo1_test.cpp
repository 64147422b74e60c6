#include "platform/modulo1.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frontend/win32/modulo1_system_calls.h"
#include "support.h"
#include "system/late_bound.h"
#include "system/unique_handle.h"

namespace sondel::win32 {
namespace {

TEST(LateBoundTest, FindsTheSystemFunctionByLibraryAndEntryName) {
  LateBound<SetWindowPosFunction> bound{"user32", "SetWindowPos"};
  auto* expected = reinterpret_cast<SetWindowPosFunction*>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32"), "SetWindowPos")));
  ASSERT_NE(bound.Get(), nullptr);
  EXPECT_EQ(bound.Get(), expected);
}

TEST(LateBoundTest, AMissingLibraryOrEntryPointBindsNothing) {
  LateBound<SetWindowPosFunction> no_library{"sondel-no-such-library.dll", "SetWindowPos"};
  LateBound<SetWindowPosFunction> no_entry{"user32", "SondelNoSuchEntryPoint"};
  EXPECT_EQ(no_library.Get(), nullptr);
  EXPECT_EQ(no_entry.Get(), nullptr);
}

// Stand-ins that record what the procedures passed and answer what the test set.
struct SetWindowPosCall {
  HWND window, insert_after;
  int x, y, width, height;
  UINT flags;
};
std::vector<SetWindowPosCall> set_window_pos_calls;
BOOL set_window_pos_answer = TRUE;
BOOL WINAPI RecordSetWindowPos(HWND window, HWND insert_after, int x, int y, int width, int height, UINT flags) {
  set_window_pos_calls.push_back({window, insert_after, x, y, width, height, flags});
  return set_window_pos_answer;
}

TEST(SetTopmostTest, AnyNonzeroFlagGoesToTheTopmostGroupAndZeroLeavesIt) {
  struct Case {
    Flag16 flag;
    HWND place;
  };
  for (const Case& c :
       {Case{kTrue, HWND_TOPMOST}, Case{1, HWND_TOPMOST}, Case{-32768, HWND_TOPMOST}, Case{kFalse, HWND_NOTOPMOST}}) {
    set_window_pos_calls.clear();
    set_window_pos_answer = TRUE;
    EXPECT_EQ(SetTopmostWith(RecordSetWindowPos, 0x00020e4cu, c.flag), kTrue) << c.flag;
    ASSERT_EQ(set_window_pos_calls.size(), 1u);
    const SetWindowPosCall& call = set_window_pos_calls.front();
    EXPECT_EQ(call.window, reinterpret_cast<HWND>(0x00020e4c));
    EXPECT_EQ(call.insert_after, c.place) << c.flag;
    EXPECT_EQ(call.flags, static_cast<UINT>(SWP_NOSIZE | SWP_NOMOVE | SWP_NOREDRAW));
    EXPECT_EQ(call.x | call.y | call.width | call.height, 0);
  }
}

TEST(SetTopmostTest, GivesTrueForEveryNonzeroResultAndFalseForZero) {
  struct Case {
    BOOL answer;
    Flag16 result;
  };
  for (const Case& c : {Case{1, kTrue}, Case{7, kTrue}, Case{-1, kTrue}, Case{0, kFalse}}) {
    set_window_pos_answer = c.answer;
    EXPECT_EQ(SetTopmostWith(RecordSetWindowPos, 0x10u, kTrue), c.result) << c.answer;
  }
}

TEST(SetTopmostTest, AFunctionThatCouldNotBeBoundFailsTheCall) {
  EXPECT_EQ(SetTopmostWith(nullptr, 0x10u, kTrue), std::nullopt);
}

TEST(SetTopmostTest, MovesARealWindowInAndOutOfTheTopmostGroupInPlace) {
  HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP | WS_BORDER | WS_VISIBLE, 40, 30, 120, 36,
                                nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  RECT before{};
  GetWindowRect(window, &before);

  EXPECT_EQ(SetTopmost(WindowToHandle(window), 1), kTrue);
  EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  RECT after{};
  GetWindowRect(window, &after);
  EXPECT_TRUE(EqualRect(&before, &after));

  EXPECT_EQ(SetTopmost(WindowToHandle(window), kFalse), kTrue);
  EXPECT_FALSE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  DestroyWindow(window);
}

struct ShellExecuteCall {
  HWND owner;
  bool verb_given, file_given, parameters_given, directory_given;
  std::wstring verb, file, parameters, directory;
  INT show;
};
std::vector<ShellExecuteCall> shell_calls;
INT_PTR shell_answer = 42;
const HWND kFakeDesktop = reinterpret_cast<HWND>(0x00010010);
HWND WINAPI FakeDesktop() { return kFakeDesktop; }
HINSTANCE WINAPI RecordShellExecute(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                                    INT show) {
  const auto text = [](LPCWSTR value) { return value != nullptr ? std::wstring(value) : std::wstring(); };
  shell_calls.push_back({owner, verb != nullptr, file != nullptr, parameters != nullptr, directory != nullptr,
                         text(verb), text(file), text(parameters), text(directory), show});
  return reinterpret_cast<HINSTANCE>(shell_answer);
}

TEST(ShellOpenTest, OpensTheTargetWithTheDesktopAsOwnerAndEmptyNotAbsentTexts) {
  shell_calls.clear();
  shell_answer = 42;
  const std::string url = "mailto: a?b@example.org ?subject=IP 192.0.2.1 by Sondel";
  EXPECT_EQ(ShellOpenWith(FakeDesktop, RecordShellExecute, url), 42);
  ASSERT_EQ(shell_calls.size(), 1u);
  const ShellExecuteCall& call = shell_calls.front();
  EXPECT_EQ(call.owner, kFakeDesktop);
  EXPECT_EQ(call.verb, L"Open");
  EXPECT_EQ(call.file, L"mailto: a?b@example.org ?subject=IP 192.0.2.1 by Sondel");
  EXPECT_TRUE(call.parameters_given && call.directory_given);
  EXPECT_EQ(call.parameters, L"");
  EXPECT_EQ(call.directory, L"");
  EXPECT_EQ(call.show, SW_SHOWNORMAL);
}

TEST(ShellOpenTest, EveryCharacterArrivesAsGiven) {
  struct Case {
    std::string target;
    std::wstring file;
  };
  const std::vector<Case> cases = {
      // Outside any ANSI code page, and letters that best fit would change.
      {"mailto:\xC5\x81ukasz@x.pl", L"mailto:\u0141ukasz@x.pl"},
      {"mailto:zo\xC3\xAB\xE3\x82\xA2@x.org", L"mailto:zo\u00eb\u30a2@x.org"},
      // The fullwidth quote is a letter like any other.
      {"mailto:x@y.org\xEF\xBC\x82 -evil", L"mailto:x@y.org\uff02 -evil"},
      // Percent signs, blanks, "?" and "&" stay as given.
      {"mailto:a%22b @x.org?subject=IP  by Sondel&x", L"mailto:a%22b @x.org?subject=IP  by Sondel&x"},
  };
  for (const Case& c : cases) {
    shell_calls.clear();
    ShellOpenWith(FakeDesktop, RecordShellExecute, c.target);
    ASSERT_EQ(shell_calls.size(), 1u);
    EXPECT_EQ(shell_calls.front().file, c.file) << c.target;
  }
}

TEST(ShellOpenTest, PassesEveryResultOnUnchanged) {
  for (const INT_PTR answer : {INT_PTR{0}, INT_PTR{2}, INT_PTR{31}, INT_PTR{32}, INT_PTR{33}, INT_PTR{4242}}) {
    shell_answer = answer;
    EXPECT_EQ(ShellOpenWith(FakeDesktop, RecordShellExecute, "x"), answer);
  }
}

TEST(ShellOpenTest, AFunctionThatCouldNotBeBoundFailsTheCall) {
  EXPECT_EQ(ShellOpenWith(nullptr, RecordShellExecute, "x"), std::nullopt);
  EXPECT_EQ(ShellOpenWith(FakeDesktop, nullptr, "x"), std::nullopt);
}

TEST(ShellOpenTest, TheRealShellGivesItsErrorCodeForATargetNothingOpens) {
  const std::optional<std::int32_t> result = ShellOpen("Z:\\sondel\\no\\such\\file.sondel-test");
  ASSERT_TRUE(result.has_value());
  EXPECT_LE(*result, 32);
}

TEST(ShellOpenTest, TheProgramThatTheShellStartsGetsNoneOfTheCallersInheritableHandles) {
  test_support::TempFolder folder;
  const std::filesystem::path out = folder.path() / L"handles.txt";
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  const UniqueHandle event(CreateEventW(&inheritable, TRUE, FALSE, nullptr));
  ASSERT_TRUE(event);
  // A scheme of the test's own, opened by the probe, as mailto: is by the mail program.
  const std::wstring scheme = L"sondel-test-handles";
  const std::wstring command = L"\"" + (test_support::TestProgramFolder() / L"probe_tool.exe").wstring() +
                               L"\" /Handles \"" + out.wstring() + L"\" \"%1\"";
  ASSERT_EQ(RegSetKeyValueW(HKEY_CLASSES_ROOT, scheme.c_str(), L"URL Protocol", REG_SZ, L"", sizeof(wchar_t)), 0);
  ASSERT_EQ(RegSetKeyValueW(HKEY_CLASSES_ROOT, (scheme + L"\\shell\\open\\command").c_str(), nullptr, REG_SZ,
                            command.c_str(), static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))),
            0);
  const std::optional<std::int32_t> result = ShellOpen("sondel-test-handles:x");
  RegDeleteTreeW(HKEY_CLASSES_ROOT, scheme.c_str());
  ASSERT_GT(result.value_or(0), 32);
  ASSERT_TRUE(test_support::PumpUntil([&] { return std::filesystem::exists(out); }, std::chrono::seconds(20)));
  // Wine gives each program that its shell starts inheritable handles of processes of its own; the caller's event
  // is what must not be there.
  const std::string listing = test_support::ReadFile(out);
  EXPECT_FALSE(test_support::ListsHandle(listing, event.get(), "Event")) << listing;
}

}  // namespace
}  // namespace sondel::win32
