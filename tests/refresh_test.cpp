#include "capture/refresh.h"

#include <gtest/gtest.h>

#include "app/form1.h"
#include "handlers/form1_handlers.h"
#include "tests/fake_platform.h"

namespace sondel {
namespace {

using test_support::CallName;
using test_support::FakePlatform;

TEST(AddressChange, ABurstArmsTheSettleTimerOnceAndGivesOneRefresh) {
  FakePlatform fake;
  Form1 form;
  for (int report = 0; report < 5; ++report) AddressChanged(form, fake);
  EXPECT_EQ(fake.calls, std::vector<std::string>{"StartSettleTimer(300)"});
  EXPECT_TRUE(fake.CallsNamed("RunProgram").empty()) << "no refresh before the burst has settled";

  AddressChangeSettled(form, fake);
  ASSERT_EQ(fake.CallsNamed("RunProgram").size(), 1u);
  EXPECT_NE(fake.CallsNamed("RunProgram").front().find("info.txt"), std::string::npos)
      << "the refresh is the tick's own, with the tick's report";
  EXPECT_EQ(form.Label1, "198.51.100.7");

  // The next change after the refresh is a new burst.
  fake.calls.clear();
  AddressChanged(form, fake);
  EXPECT_EQ(fake.calls, std::vector<std::string>{"StartSettleTimer(300)"});
}

TEST(AddressChange, WhileBusyTheRefreshIsDroppedAndTheNextChangeCatchesUp) {
  FakePlatform fake;
  Form1 form;
  AddressChanged(form, fake);
  fake.busy = true;
  AddressChangeSettled(form, fake);
  EXPECT_TRUE(fake.CallsNamed("RunProgram").empty()) << "a capture ran while the bar was busy";
  EXPECT_EQ(form.Label1, "0.0.0.0");

  fake.busy = false;
  fake.calls.clear();
  AddressChanged(form, fake);
  EXPECT_EQ(fake.calls, std::vector<std::string>{"StartSettleTimer(300)"})
      << "a dropped refresh must leave the next change free to arm the timer";
  AddressChangeSettled(form, fake);
  EXPECT_EQ(fake.CallsNamed("RunProgram").size(), 1u);
  EXPECT_EQ(form.Label1, "198.51.100.7");
}

TEST(AddressChange, AFailedRefreshIsSilentAndKeepsTheAddress) {
  FakePlatform fake;
  Form1 form;
  form.Label1 = "198.51.100.2";
  fake.run_succeeds = false;
  AddressChanged(form, fake);
  AddressChangeSettled(form, fake);
  EXPECT_TRUE(fake.CallsNamed("ShowMessage").empty());
  EXPECT_EQ(form.Label1, "198.51.100.2");
  EXPECT_FALSE(fake.end_status);
}

std::size_t RowOf(MenuItemId id) {
  for (std::size_t row = 0; row < kMfile.items.size(); ++row) {
    if (kMfile.items[row].id == id) return row;
  }
  throw std::out_of_range("no such row");
}

TEST(Timer1, ATickWhileACaptureIsUnderWayIsDroppedAndTheNextOneRuns) {
  FakePlatform fake;
  Form1 form;
  fake.busy = true;
  Timer1_Timer(form, fake);
  EXPECT_TRUE(fake.CallsNamed("RunProgram").empty()) << "captures overlapped";

  fake.busy = false;
  Timer1_Timer(form, fake);
  EXPECT_EQ(fake.CallsNamed("RunProgram").size(), 1u);
  EXPECT_EQ(form.Label1, "198.51.100.7");
}

// Ticks and settled changes that fall due while the menu or one of its boxes is open: whatever fell due is made up
// by one capture once everything has closed; nothing fell due, nothing is made up; a program that is ending
// makes up nothing.
TEST(Timer1, WhatFellDueWhileTheMenuOrABoxWasOpenIsMadeUpOnceWhenItCloses) {
  struct Case {
    const char* name;
    std::optional<std::size_t> choice;
    int ticks_in_menu;
    int ticks_in_box;
    bool change_in_box;
    std::size_t captures;
  };
  const Case cases[] = {
      {"menu dismissed, nothing due", std::nullopt, 0, 0, false, 0},
      {"about box, nothing due", RowOf(MenuItemId::mabout), 0, 0, false, 0},
      {"three ticks in the menu", std::nullopt, 3, 0, false, 1},
      {"ticks in the menu and in the about box", RowOf(MenuItemId::mabout), 2, 2, false, 1},
      {"a change settled in the about box", RowOf(MenuItemId::mabout), 0, 0, true, 1},
      {"Esci chosen after a tick", RowOf(MenuItemId::mexit), 1, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    Form1 form;
    fake.popup_answers = {c.choice};
    fake.during_popup_menu = [&] {
      for (int tick = 0; tick < c.ticks_in_menu; ++tick) Timer1_Timer(form, fake);
    };
    fake.during_message = [&] {
      for (int tick = 0; tick < c.ticks_in_box; ++tick) Timer1_Timer(form, fake);
      if (c.change_in_box) {
        AddressChanged(form, fake);
        AddressChangeSettled(form, fake);
      }
    };
    Command2_Click(form, fake);
    EXPECT_EQ(fake.CallsNamed("RunProgram").size(), c.captures);
    if (c.captures == 0) continue;
    // The capture comes after the last box or menu has closed, and shows the address at once.
    EXPECT_EQ(CallName(fake.calls.back()), "RemoveFile");
    EXPECT_EQ(form.Label1, "198.51.100.7");
    fake.popup_answers = {std::nullopt};
    fake.during_popup_menu = nullptr;
    Command2_Click(form, fake);
    EXPECT_EQ(fake.CallsNamed("RunProgram").size(), 1u) << "the next menu made up the same ticks again";
  }
}

}  // namespace
}  // namespace sondel
