#include "frontend/win32/system_button_text.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "classic_dialogs.h"
#include "frontend/win32/resource_ids.h"
#include "support.h"

namespace sondel::win32 {
namespace {

using test_support::DialogDriver;
using test_support::PressButton;
using test_support::SeenDialog;

std::span<const std::byte> DialogResource(int id) {
  HMODULE program = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(id), RT_DIALOG);
  if (found == nullptr) return {};
  return {static_cast<const std::byte*>(LockResource(LoadResource(program, found))), SizeofResource(program, found)};
}

TEST(DialogTemplateItemTextTest, GivesAnItemsTextFromBothTemplateForms) {
  struct Case {
    int dialog;
    int item;
    std::optional<std::wstring> text;
  };
  const std::vector<Case> cases = {
      // The input box, a DIALOGEX with a font.
      {IDD_INPUTBOX, IDOK, L"OK"},
      {IDD_INPUTBOX, IDCANCEL, L"Cancel"},
      {IDD_INPUTBOX, IDC_INPUT_TEXT, std::nullopt},  // no text of its own
      {IDD_INPUTBOX, 4242, std::nullopt},
      {IDD_CLASSIC_WITH_FONT, IDOK, L"Ok"},
      {IDD_CLASSIC_WITH_FONT, IDCANCEL, L"Annulla"},
      {IDD_CLASSIC_WITH_FONT, 10, std::nullopt},  // an icon, named by its resource number
      {IDD_CLASSIC_WITHOUT_FONT, IDCANCEL, L"Abbrechen"},
      {IDD_CLASSIC_WITHOUT_FONT, IDOK, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::span<const std::byte> bytes = DialogResource(c.dialog);
    ASSERT_FALSE(bytes.empty()) << c.dialog;
    EXPECT_EQ(DialogTemplateItemText(bytes, c.item), c.text) << c.dialog << " item " << c.item;
  }
}

TEST(DialogTemplateItemTextTest, ATemplateCutShortGivesNoTextOrTheWholeText) {
  for (const int dialog : {IDD_INPUTBOX, IDD_CLASSIC_WITH_FONT}) {
    const std::span<const std::byte> bytes = DialogResource(dialog);
    const std::optional<std::wstring> whole = DialogTemplateItemText(bytes, IDCANCEL);
    ASSERT_TRUE(whole.has_value()) << dialog;
    for (std::size_t length = 0; length < bytes.size(); ++length) {
      // Copied, so that the cut is the end of the memory that the reader is given.
      const std::vector<std::byte> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
      const std::optional<std::wstring> text = DialogTemplateItemText(cut, IDCANCEL);
      EXPECT_EQ(text.value_or(*whole), *whole) << dialog << " cut at " << length;
    }
  }
}

TEST(SystemButtonTextTest, GivesTheWordsOfTheSystemsOwnMessageBoxButtons) {
  DialogDriver driver([](HWND box) { PressButton(box, IDCANCEL); });
  MessageBoxW(nullptr, L"?", L"Sondel", MB_OKCANCEL);
  const SeenDialog seen = driver.get();
  const std::optional<std::wstring> ok = SystemButtonText(IDOK);
  const std::optional<std::wstring> cancel = SystemButtonText(IDCANCEL);
  ASSERT_TRUE(ok.has_value());
  ASSERT_TRUE(cancel.has_value());
  EXPECT_EQ(seen.TextsOf(L"Button"), (std::vector<std::wstring>{*ok, *cancel}));

  for (const int no_button : {0, -1, IDCONTINUE + 1}) EXPECT_EQ(SystemButtonText(no_button), std::nullopt);
}

}  // namespace
}  // namespace sondel::win32
