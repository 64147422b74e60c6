#include "platform/modulo1.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "frontend/win32/late_bound.h"
#include "frontend/win32/modulo1.h"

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
    EXPECT_EQ(call.flags, 0x000Bu);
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
  std::string verb, file, parameters, directory;
  INT show;
};
std::vector<ShellExecuteCall> shell_calls;
INT_PTR shell_answer = 42;
const HWND kFakeDesktop = reinterpret_cast<HWND>(0x00010010);
HWND WINAPI FakeDesktop() { return kFakeDesktop; }
HINSTANCE WINAPI RecordShellExecute(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                                    INT show) {
  const auto text = [](LPCSTR value) { return value != nullptr ? std::string(value) : std::string(); };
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
  EXPECT_EQ(call.verb, "Open");
  EXPECT_EQ(call.file, url);
  EXPECT_TRUE(call.parameters_given && call.directory_given);
  EXPECT_EQ(call.parameters, "");
  EXPECT_EQ(call.directory, "");
  EXPECT_EQ(call.show, SW_SHOWNORMAL);
}

TEST(ShellOpenTest, ConvertsTheTargetToTheAnsiCodePage) {
  shell_calls.clear();
  ShellOpenWith(FakeDesktop, RecordShellExecute, "mailto:caf\xC3\xA9@example.org");
  ASSERT_EQ(shell_calls.size(), 1u);
  char expected[64] = {};
  WideCharToMultiByte(CP_ACP, 0, L"mailto:caf\u00e9@example.org", -1, expected, sizeof expected, nullptr, nullptr);
  EXPECT_EQ(shell_calls.front().file, expected);
  EXPECT_NE(shell_calls.front().file, "mailto:caf\xC3\xA9@example.org") << "passed as UTF-8, not the ANSI page";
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

}  // namespace
}  // namespace sondel::win32
