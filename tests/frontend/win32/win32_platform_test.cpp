#include "frontend/win32/win32_platform.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "app/form1.h"
#include "frontend/win32/form1_window.h"
#include "frontend/win32/resource_ids.h"
#include "frontend/win32/system_button_text.h"
#include "support.h"
#include "system/win32_text.h"

namespace sondel::win32 {
namespace {

using test_support::DialogDriver;
using test_support::PressButton;
using test_support::SeenDialog;
using test_support::TempFolder;
using test_support::TestProgramFolder;
using test_support::TypeAndPress;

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
    LRESULT limit = 0;
    DialogDriver driver([&](HWND box) {
      limit = SendDlgItemMessageW(box, IDC_INPUT_TEXT, EM_GETLIMITTEXT, 0, 0);
      wchar_t text[64] = {};
      GetDlgItemTextW(box, IDC_INPUT_TEXT, text, 64);
      field_at_start = text;
      GUITHREADINFO focus{};
      focus.cbSize = sizeof(focus);
      GetGUIThreadInfo(GetWindowThreadProcessId(box, nullptr), &focus);
      focus_in_field = focus.hwndFocus == GetDlgItem(box, IDC_INPUT_TEXT);
      TypeAndPress(box, IDC_INPUT_TEXT, c.typed, c.button);
    });
    EXPECT_EQ(platform.InputBox("$$ Destinatario: $$", "Invia E-Mail", 255), c.answer);
    const SeenDialog seen = driver.get();
    EXPECT_EQ(seen.title, L"Invia E-Mail");
    EXPECT_EQ(field_at_start, L"");
    EXPECT_TRUE(focus_in_field) << "typing would not reach the field";
    EXPECT_EQ(limit, 255) << "a paste is cut where the caller said";
    EXPECT_EQ(seen.CountOf(L"Edit"), 1u);
    // The words of the system's own message boxes, where it has them.
    EXPECT_EQ(seen.TextsOf(L"Button"), (std::vector<std::wstring>{SystemButtonText(IDOK).value_or(L"OK"),
                                                                  SystemButtonText(IDCANCEL).value_or(L"Cancel")}));
    const std::vector<std::wstring> statics = seen.TextsOf(L"Static");
    EXPECT_NE(std::find(statics.begin(), statics.end(), L"$$ Destinatario: $$"), statics.end());
  }
}

TEST_F(ServicesTest, ClipboardRoundTripAsUnicodeText) {
  Form1 form;
  Form1Window window(GetModuleHandleW(nullptr), form, platform);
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
  Form1 form;
  Form1Window window(GetModuleHandleW(nullptr), form, platform);
  HWND other = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(OpenClipboard(other));
  EXPECT_FALSE(platform.SetClipboardText("Indirizzo IP: 192.0.2.7 by Sondel"));
  CloseClipboard();
  DestroyWindow(other);
  EXPECT_TRUE(platform.SetClipboardText("Indirizzo IP: 192.0.2.7 by Sondel"));
}

}  // namespace
}  // namespace sondel::win32
