#include <gtest/gtest.h>

#include <string>

#include "app/about.h"
#include "app/form1.h"
#include "handlers/form1_handlers.h"
#include "share/share.h"
#include "tests/fake_platform.h"

namespace sondel {
namespace {

using test_support::FakePlatform;

std::size_t IndexOf(MenuItemId id) {
  for (std::size_t i = 0; i < kMfile.items.size(); ++i) {
    if (kMfile.items[i].id == id) return i;
  }
  throw std::out_of_range("no such item");
}

TEST(Menu, ThePopupShowsSixRowsFourCommandsTwoSeparatorsInOrder) {
  FakePlatform fake;
  fake.popup_answers = {std::nullopt};
  Form1 form;
  Command2_Click(form, fake);
  EXPECT_EQ(fake.popup_rows,
            (std::vector<std::string>{"&Esci", "-", "&Copia", "&Invia per E-Mail", "-", "Informazioni Su"}));
  std::vector<bool> separators;
  for (const std::string& row : fake.popup_rows) separators.push_back(IsSeparatorRow(row));
  EXPECT_EQ(separators, (std::vector<bool>{false, true, false, false, true, false}));
}

TEST(Menu, EachChoiceRunsItsHandlerAndADismissalNothing) {
  struct Case {
    std::optional<std::size_t> choice;
    std::vector<std::string> calls_after_popup;
    std::optional<int> end_status;
  };
  const Case cases[] = {
      {std::nullopt, {}, std::nullopt},
      {IndexOf(MenuItemId::we), {}, std::nullopt},
      {IndexOf(MenuItemId::qwerq), {}, std::nullopt},
      {IndexOf(MenuItemId::mexit), {"EndProgram(0)"}, 0},
      {IndexOf(MenuItemId::mcopy), {"SetClipboardText(Indirizzo IP: 0.0.0.0 by Sondel)"}, std::nullopt},
      {IndexOf(MenuItemId::mabout),
       {"ShowMessage(" + std::string(AboutText()) + "|64|Informazioni su Sondel)"},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice ? "row " + std::to_string(*c.choice) : std::string("dismissed"));
    FakePlatform fake;
    fake.popup_answers = {c.choice};
    Form1 form;
    Command2_Click(form, fake);
    std::vector<std::string> expected = {"ShowPopupMenu(mfile)"};
    expected.insert(expected.end(), c.calls_after_popup.begin(), c.calls_after_popup.end());
    EXPECT_EQ(fake.calls, expected);
    EXPECT_EQ(fake.end_status, c.end_status);
  }
}

TEST(Exit, EsciButtonEndsAtOnceWithSuccess) {
  FakePlatform fake;
  Form1 form;
  Command1_Click(form, fake);
  EXPECT_EQ(fake.calls, std::vector<std::string>{"EndProgram(0)"});
}

TEST(Controls, EachButtonReachesItsHandlerByItsIdAndTheOthersRunNothing) {
  struct Case {
    ControlId control;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {ControlId::Command1, {"EndProgram(0)"}},
      {ControlId::Command2, {"ShowPopupMenu(mfile)"}},
      {ControlId::Picture1, {}},
      {ControlId::Label1, {}},
      {ControlId::Label2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ControlOf(c.control).name);
    FakePlatform fake;
    fake.popup_answers = {std::nullopt};
    Form1 form;
    ClickControl(c.control, form, fake);
    EXPECT_EQ(fake.calls, c.calls);
  }
}

TEST(Controls, TheFocusMovesFromPicture1ToEsciToFile) {
  EXPECT_EQ(kTabOrder, (std::array{ControlId::Picture1, ControlId::Command1, ControlId::Command2}));
}

TEST(About, SixLinesJoinedByLoneCarriageReturns) {
  const std::string_view text = AboutText();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 5);
  EXPECT_EQ(text.find('\n'), std::string_view::npos);
  EXPECT_NE(text.back(), '\r');
  EXPECT_TRUE(text.starts_with("Informazioni su Sondel\r\rSondel versione 1.0\r"));
  EXPECT_NE(text.find("\rWeb Site: "), std::string_view::npos);
  EXPECT_NE(text.find("\rE-Mail: "), std::string_view::npos);
}

TEST(About, ShowsTheSameBoxEachTimeAndTouchesNothing) {
  FakePlatform fake;
  Form1 form;
  form.Label1 = "198.51.100.7";
  mabout_Click(form, fake);
  mabout_Click(form, fake);
  ASSERT_EQ(fake.calls.size(), 2u);
  EXPECT_EQ(fake.calls[0], fake.calls[1]);
  EXPECT_EQ(fake.calls[0], "ShowMessage(" + std::string(AboutText()) + "|64|Informazioni su Sondel)");
  EXPECT_EQ(form.Label1, "198.51.100.7");
}

TEST(Copy, PutsTheSentenceWithTheCaptionExactlyAsShown) {
  for (const auto& [caption, sentence] : std::vector<std::pair<std::string, std::string>>{
           {"198.51.100.7", "Indirizzo IP: 198.51.100.7 by Sondel"},
           {"", "Indirizzo IP:  by Sondel"},
           {"  198.51.100.7 ", "Indirizzo IP:   198.51.100.7  by Sondel"},
           {"non un indirizzo", "Indirizzo IP: non un indirizzo by Sondel"},
       }) {
    FakePlatform fake;
    Form1 form;
    form.Label1 = caption;
    mcopy_Click(form, fake);
    EXPECT_EQ(fake.calls, std::vector<std::string>{"SetClipboardText(" + sentence + ")"});
  }
}

TEST(Copy, EachCopyReadsTheCaptionOfItsMoment) {
  FakePlatform fake;
  Form1 form;
  form.Label1 = "198.51.100.7";
  mcopy_Click(form, fake);
  form.Label1 = "203.0.113.9";
  mcopy_Click(form, fake);
  EXPECT_EQ(fake.clipboard, "Indirizzo IP: 203.0.113.9 by Sondel");
  EXPECT_EQ(fake.CallsNamed("SetClipboardText").front(), "SetClipboardText(Indirizzo IP: 198.51.100.7 by Sondel)");
}

TEST(Copy, AClipboardThatCannotBeSetGivesOneMessageAndNoRetry) {
  FakePlatform fake;
  fake.clipboard_succeeds = false;
  Form1 form;
  mcopy_Click(form, fake);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"SetClipboardText(Indirizzo IP: 0.0.0.0 by Sondel)",
                                                  "ShowMessage(Appunti non pronti !|0|<none>)"}));
}

TEST(Send, PromptLoopFollowsTheAnswers) {
  // The box takes one character past the longest recipient, so that a longer paste comes back to be refused.
  const std::string ask = "InputBox($$ Destinatario: $$|Invia E-Mail|255)";
  const std::string cancelled = "ShowMessage(Operazione Annullata !|48|<none>)";
  const std::string invalid = "ShowMessage(Indirizzo E-Mail non valido !|48|<none>)";
  struct Case {
    const char* name;
    std::deque<std::string> answers;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"cancel or empty field", {""}, {ask, cancelled}},
      {"only spaces, then cancel", {"   ", ""}, {ask, invalid, ask, cancelled}},
      {"no at sign, then accepted",
       {"mario.example.org", "mario@example.org"},
       {ask, invalid, ask, "ShellOpen(mailto:mario@example.org?subject=IP 198.51.100.7 by Sondel)"}},
      {"only the at sign", {"@"}, {ask, "ShellOpen(mailto:@?subject=IP 198.51.100.7 by Sondel)"}},
      {"spaces and question mark kept",
       {" a b@example.org?cc=x "},
       {ask, "ShellOpen(mailto: a b@example.org?cc=x ?subject=IP 198.51.100.7 by Sondel)"}},
      {"many rejections",
       {"a", "b", "c", "d", "e", "x@y"},
       {ask, invalid, ask, invalid, ask, invalid, ask, invalid, ask, invalid, ask,
        "ShellOpen(mailto:x@y?subject=IP 198.51.100.7 by Sondel)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    fake.input_answers = c.answers;
    Form1 form;
    form.Label1 = "198.51.100.7";
    msend_Click(form, fake);
    EXPECT_EQ(fake.calls, c.calls);
    EXPECT_TRUE(fake.input_answers.empty());
  }
}

TEST(Send, ControlCharactersAndQuotesArePercentEncodedAndEverythingElseGoesAsTyped) {
  struct Case {
    const char* recipient;
    const char* sent;
  };
  const Case cases[] = {
      {"a\nb@x.org", "a%0Ab@x.org"},
      {"a\r\n\tb\x1b[2J\a@x.org", "a%0D%0A%09b%1B[2J%07@x.org"},
      {"\x01\x1f\x7f@x.org", "%01%1F%7F@x.org"},
      // C1 controls are two UTF-8 bytes; the letters right after them (U+00A0 on) are not controls.
      {"a\xC2\x80\xC2\x85\xC2\x9F\xC2\xA0@x.org", "a%C2%80%C2%85%C2%9F\xC2\xA0@x.org"},
      // A quote would end the "%1" of the command registered for mail; the fullwidth one is a letter.
      {"x@y.org\" -evil \"z", "x@y.org%22 -evil %22z"},
      {"zo\xC3\xAB \"q\" \xEF\xBC\x82 100%25&cc=b@x.org", "zo\xC3\xAB %22q%22 \xEF\xBC\x82 100%25&cc=b@x.org"},
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    fake.input_answers = {c.recipient};
    Form1 form;
    form.Label1 = "198.51.100.7";
    msend_Click(form, fake);
    EXPECT_EQ(fake.calls.back(), "ShellOpen(mailto:" + std::string(c.sent) + "?subject=IP 198.51.100.7 by Sondel)")
        << c.recipient;
  }
}

std::string Repeated(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(Send, ALongRecipientIsRefusedWholeAndNeverCut) {
  // Lengths count UTF-16 units, as the edit fields do; the URL's bound counts it as handed on, encoding included.
  // With the caption "198.51.100.7" the URL is 41 characters besides the recipient as encoded.
  const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600: one character, two UTF-16 units
  struct Case {
    const char* name;
    std::string recipient;
    std::string sent;  // empty: refused
  };
  const Case cases[] = {
      {"254 characters", "@" + Repeated("y", 253), "@" + Repeated("y", 253)},
      {"255 characters", "@" + Repeated("y", 254), ""},
      {"254 letters of two bytes each", "@" + Repeated("\xC3\xA9", 253), "@" + Repeated("\xC3\xA9", 253)},
      {"255 units in 128 characters", "@" + Repeated(emoji, 127), ""},
      {"253 quotes and @", Repeated("\"", 253) + "@", ""},
      {"a URL of 512 once encoded", "@ab" + Repeated("\"", 156), "@ab" + Repeated("%22", 156)},
      {"a URL of 513 once encoded", "@abc" + Repeated("\"", 156), ""},
      {"C1 controls to 513", "@abc" + Repeated("\xC2\x85", 78), ""},
  };
  const std::string ask = "InputBox($$ Destinatario: $$|Invia E-Mail|255)";
  const std::string invalid = "ShowMessage(Indirizzo E-Mail non valido !|48|<none>)";
  const std::string cancelled = "ShowMessage(Operazione Annullata !|48|<none>)";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    fake.input_answers = {c.recipient, ""};
    Form1 form;
    form.Label1 = "198.51.100.7";
    msend_Click(form, fake);
    if (c.sent.empty()) {
      EXPECT_EQ(fake.calls, (std::vector<std::string>{ask, invalid, ask, cancelled}));
    } else {
      EXPECT_EQ(fake.calls,
                (std::vector<std::string>{ask, "ShellOpen(mailto:" + c.sent + "?subject=IP 198.51.100.7 by Sondel)"}));
    }
  }
}

TEST(Send, ReadsTheCaptionAfterTheRecipientIsAcceptedAndIgnoresTheShellResult) {
  FakePlatform fake;
  fake.input_answers = {"x@example.org"};
  fake.shell_result = 2;  // no mail program registered: still no message
  Form1 form;
  form.Label1 = "198.51.100.7";
  // A tick that falls due while the box is open empties the bar before the URL is built.
  fake.during_input_box = [&form] { form.Label1 = ""; };
  msend_Click(form, fake);
  EXPECT_EQ(fake.calls.back(), "ShellOpen(mailto:x@example.org?subject=IP  by Sondel)");
  EXPECT_TRUE(fake.CallsNamed("ShowMessage").empty());
}

}  // namespace
}  // namespace sondel
