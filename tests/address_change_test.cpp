#include "capture/address_change.h"

#include <gtest/gtest.h>

#include "app/form1.h"
#include "tests/fake_platform.h"

namespace sondel {
namespace {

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

}  // namespace
}  // namespace sondel
