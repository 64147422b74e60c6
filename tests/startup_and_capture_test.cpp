#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "app/form1.h"
#include "capture/capture_address.h"
#include "capture/refresh.h"
#include "handlers/form1_handlers.h"
#include "handlers/start_up.h"
#include "tests/fake_platform.h"

namespace sondel {
namespace {

using test_support::CallName;
using test_support::FakePlatform;
using test_support::FakeStartUpSteps;
using namespace std::chrono_literals;

std::vector<std::string> Names(const std::vector<std::string>& calls) {
  std::vector<std::string> names;
  for (const std::string& call : calls) names.push_back(CallName(call));
  return names;
}

TEST(FormLoad, ShapesCapturesThenMakesTopmostInThisOrder) {
  FakePlatform fake;
  Form1 form;
  Form_Load(form, fake);

  const std::vector<std::string> expected = {
      "HideMenu(mfile)",
      "SetWindowHeight(540)",
      "SetWindowTop(0)",
      "SetWindowLeft(0)",
      "RunProgram(/opt/sondel/bin/winipcfg /Batch /run/sondel-test/~info.tmp|2|30000)",
      "OpenTextFile(/run/sondel-test/~info.tmp)",
      "ReadLine(0)",
      "ReadLine(0)",
      "ReadLine(0)",
      "ReadLine(0)",
      "ReadLine(0)",
      "ReadLine(131)",
      "SetAddressCaption(198.51.100.7)",
      "CloseTextFile()",
      "RemoveFile(/run/sondel-test/~info.tmp)",
      "WindowHandle()",
      "SetTopmost(44040199|-1)",
  };
  EXPECT_EQ(fake.calls, expected);
  EXPECT_EQ(form.Label1, "198.51.100.7");
  EXPECT_FALSE(fake.end_status);
}

TEST(FormLoad, RefusedTopmostIsNoFailure) {
  FakePlatform fake;
  fake.topmost_result = kFalse;
  Form1 form;
  Form_Load(form, fake);
  EXPECT_TRUE(fake.CallsNamed("ShowMessage").empty());
  EXPECT_FALSE(fake.end_status);
}

// Each way a capture can fail, with what the report and the bar look like afterwards.
struct FailureCase {
  const char* name;
  void (*arrange)(FakePlatform&);
  std::vector<std::string> capture_calls;  // the capture's calls, in order, up to where it stops
  bool caption_changed;
};

const std::vector<std::string> kSixReads(6, "ReadLine");

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const FailureCase kFailures[] = {
    {"no report folder", [](FakePlatform& f) { f.report_folder.clear(); }, {}, false},
    {"tool cannot start", [](FakePlatform& f) { f.run_succeeds = false; }, {"RunProgram"}, false},
    {"report missing", [](FakePlatform& f) { f.open_succeeds = false; }, {"RunProgram", "OpenTextFile"}, false},
    {"five lines", [](FakePlatform& f) { f.report_lines.resize(5); },
     Concat({"RunProgram", "OpenTextFile"}, Concat(kSixReads, {"CloseTextFile"})), false},
    {"caption refused", [](FakePlatform& f) { f.caption_succeeds = false; },
     Concat({"RunProgram", "OpenTextFile"}, Concat(kSixReads, {"SetAddressCaption", "CloseTextFile"})), false},
    {"close fails", [](FakePlatform& f) { f.close_succeeds = false; },
     Concat({"RunProgram", "OpenTextFile"}, Concat(kSixReads, {"SetAddressCaption", "CloseTextFile"})), true},
    {"delete fails", [](FakePlatform& f) { f.remove_succeeds = false; },
     Concat({"RunProgram", "OpenTextFile"}, Concat(kSixReads, {"SetAddressCaption", "CloseTextFile", "RemoveFile"})),
     true},
};

// CTest's list and GoogleTest's messages name the case, not the bytes of the struct.
void PrintTo(const FailureCase& failure, std::ostream* out) { *out << failure.name; }

std::string CaseName(const testing::TestParamInfo<FailureCase>& info) {
  std::string name = info.param.name;
  for (char& c : name) {
    if (c == ' ') c = '_';
  }
  return name;
}

class CaptureFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(CaptureFailure, StopsAtTheFailingStepAndClosesWhatItOpened) {
  FakePlatform fake;
  GetParam().arrange(fake);
  Form1 form;
  form.Label1 = "203.0.113.1";
  const CaptureCall call = RefreshCall(fake);

  EXPECT_FALSE(CaptureAddress(form, fake, call));
  EXPECT_EQ(Names(fake.calls), GetParam().capture_calls);
  EXPECT_EQ(form.Label1, GetParam().caption_changed ? "198.51.100.7" : "203.0.113.1");
}

TEST_P(CaptureFailure, AtStartUpShowsOnlyTheFailureMessageAndEnds) {
  FakePlatform fake;
  GetParam().arrange(fake);
  Form1 form;
  Form_Load(form, fake);

  EXPECT_EQ(Names(fake.calls), Concat({"HideMenu", "SetWindowHeight", "SetWindowTop", "SetWindowLeft"},
                                      Concat(GetParam().capture_calls, {"ShowMessage", "EndProgram"})));
  EXPECT_EQ(fake.CallsNamed("ShowMessage").front(),
            "ShowMessage(Errore durante l'utilizzo di Sondel.\rContattare l'autore ! :-)|48|<none>)");
  EXPECT_NE(fake.end_status.value_or(0), 0);
}

TEST_P(CaptureFailure, OnATickIsSilentAndTheNextTickWorks) {
  FakePlatform fake;
  GetParam().arrange(fake);
  Form1 form;
  Timer1_Timer(form, fake);
  EXPECT_TRUE(fake.CallsNamed("ShowMessage").empty());
  EXPECT_FALSE(fake.end_status);

  FakePlatform healthy;
  Timer1_Timer(form, healthy);
  EXPECT_EQ(healthy.CallsNamed("RemoveFile"), std::vector<std::string>{"RemoveFile(/run/sondel-test/info.txt)"});
  EXPECT_EQ(form.Label1, "198.51.100.7");
}

INSTANTIATE_TEST_SUITE_P(EachStep, CaptureFailure, testing::ValuesIn(kFailures), CaseName);

TEST(FormLoad, FailsWhenTheWindowHasNoHandleOrTopmostCannotBeCalled) {
  for (bool no_handle : {true, false}) {
    FakePlatform fake;
    if (no_handle) {
      fake.window_handle.reset();
    } else {
      fake.topmost_result.reset();
    }
    Form1 form;
    Form_Load(form, fake);
    EXPECT_EQ(fake.CallsNamed("ShowMessage").size(), 1u);
    EXPECT_EQ(fake.end_status, kStartupFailureStatus);
    EXPECT_EQ(fake.CallsNamed("SetTopmost").size(), no_handle ? 0u : 1u);
  }
}

TEST(Timer1, RefreshUsesItsOwnReportSoAStartUpLeftoverIsNeverRead) {
  FakePlatform fake;
  Form1 form;
  Timer1_Timer(form, fake);
  ASSERT_EQ(fake.CallsNamed("OpenTextFile").size(), 1u);
  EXPECT_EQ(fake.CallsNamed("OpenTextFile")[0], "OpenTextFile(/run/sondel-test/info.txt)");
}

// The start-up's tool may take long on a busy log-in; every refresh's tool has the short bound.
TEST(ToolLimit, OnlyTheStartUpWaitsLongForTheTool) {
  struct Case {
    const char* name;
    void (*run)(Form1&, FakePlatform&);
    std::string limit;
  };
  const Case cases[] = {
      {"start-up", [](Form1& form, FakePlatform& fake) { Form_Load(form, fake); }, "30000"},
      {"tick", [](Form1& form, FakePlatform& fake) { Timer1_Timer(form, fake); }, "5000"},
      {"settled change", [](Form1& form, FakePlatform& fake) { AddressChangeSettled(form, fake); }, "5000"},
      {"made up after the menu",
       [](Form1& form, FakePlatform& fake) {
         fake.popup_answers = {std::nullopt};
         fake.during_popup_menu = [&] { Timer1_Timer(form, fake); };
         Command2_Click(form, fake);
       },
       "5000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    Form1 form;
    c.run(form, fake);
    const std::vector<std::string> runs = fake.CallsNamed("RunProgram");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs.front().ends_with("|2|" + c.limit + ")")) << runs.front();
  }
}

TEST(AddressText, CountsCharactersNotBytes) {
  const std::string label(31, '.');
  EXPECT_EQ(AddressText(label + "198.51.100.7"), "198.51.100.7");
  // Accented letters in the label take two bytes each but one position.
  EXPECT_EQ(AddressText("àèìòù" + std::string(26, '.') + "198.51.100.7"), "198.51.100.7");
  const std::string hundred_euros = [] {
    std::string text;
    for (int i = 0; i < 101; ++i) text += "\xE2\x82\xAC";
    return text;
  }();
  EXPECT_EQ(AddressText(label + hundred_euros), hundred_euros.substr(0, 300));
}

const std::vector<std::string> kFormLoad = {
    "HideMenu",          "SetWindowHeight", "SetWindowTop", "SetWindowLeft", "RunProgram", "OpenTextFile",
    "ReadLine",          "ReadLine",        "ReadLine",     "ReadLine",      "ReadLine",   "ReadLine",
    "SetAddressCaption", "CloseTextFile",   "RemoveFile",   "WindowHandle",  "SetTopmost",
};

TEST(StartUp, SubscribesBeforeTheCaptureAndSweepsOnlyOnceTheWindowShows) {
  FakePlatform fake;
  FakeStartUpSteps steps(fake);
  Form1 form;
  EXPECT_EQ(StartUp(form, fake, steps), std::nullopt);
  EXPECT_EQ(Names(fake.calls),
            Concat(Concat({"ClaimDesktop", "MakeReportFolder", "BuildWindow", "SubscribeAddressChanges"}, kFormLoad),
                   {"Show", "StartTimer1", "OnceShown", "StartAddressWatch", "RemoveAbandonedReportFolders",
                    "SetWindowIcon"}));
  EXPECT_EQ(form.Label1, "198.51.100.7");
}

// Each way the start can end before the bar shows: what ran, and the status.
TEST(StartUp, EndsBeforeTheWindowShowsWhenAStepFails) {
  struct Case {
    const char* name;
    void (*arrange)(FakePlatform&, FakeStartUpSteps&);
    std::vector<std::string> calls;
    int status;
  };
  const std::string failure = "ShowMessage(Errore durante l'utilizzo di Sondel.\rContattare l'autore ! :-)|48|<none>)";
  const std::vector<Case> cases = {
      {"another bar runs",
       [](FakePlatform&, FakeStartUpSteps& s) { s.claim_succeeds = false; },
       {"ClaimDesktop()", "SayOnStandardError(" + std::string(kAlreadyRunningText) + ")"},
       0},
      {"no report folder",
       [](FakePlatform&, FakeStartUpSteps& s) { s.folder_succeeds = false; },
       {"ClaimDesktop()", "MakeReportFolder()", failure},
       kStartupFailureStatus},
      {"no window",
       [](FakePlatform&, FakeStartUpSteps& s) { s.window_succeeds = false; },
       {"ClaimDesktop()", "MakeReportFolder()", "BuildWindow()", failure},
       kStartupFailureStatus},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    FakeStartUpSteps steps(fake);
    c.arrange(fake, steps);
    Form1 form;
    EXPECT_EQ(StartUp(form, fake, steps), c.status);
    EXPECT_EQ(fake.calls, c.calls);
  }
}

TEST(StartUp, AFailedCaptureEndsBeforeTheWindowIsShownOrAnythingWaitsForIt) {
  FakePlatform fake;
  fake.open_succeeds = false;
  FakeStartUpSteps steps(fake);
  Form1 form;
  EXPECT_EQ(StartUp(form, fake, steps), kStartupFailureStatus);
  const std::vector<std::string> names = Names(fake.calls);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.back(), "EndProgram");
  EXPECT_EQ(fake.CallsNamed("ShowMessage").size(), 1u);
  for (const char* later : {"Show", "StartTimer1", "OnceShown", "StartAddressWatch", "RemoveAbandonedReportFolders"})
    EXPECT_TRUE(fake.CallsNamed(later).empty()) << later;
}

// Timer1 runs from the window's creation: a slow start-up capture brings the first tick nearer, never before the
// window shows.
TEST(StartUp, TheFirstTickComesAnIntervalAfterTheWindowWasBuilt) {
  struct Case {
    std::chrono::milliseconds tool_took;
    std::string first_tick;
  };
  const Case cases[] = {{0ms, "StartTimer1(10000)"},
                        {2s, "StartTimer1(8000)"},
                        {9999ms, "StartTimer1(1)"},
                        {10s, "StartTimer1(0)"},
                        {25s, "StartTimer1(0)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool_took.count());
    FakePlatform fake;
    FakeStartUpSteps steps(fake);
    fake.during_run = [&] { steps.now += c.tool_took; };
    Form1 form;
    StartUp(form, fake, steps);
    EXPECT_EQ(fake.CallsNamed("StartTimer1"), std::vector<std::string>{c.first_tick});
  }
}

}  // namespace
}  // namespace sondel
