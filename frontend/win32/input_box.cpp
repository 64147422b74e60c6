#include "frontend/win32/input_box.h"

#include "frontend/win32/resource_ids.h"
#include "frontend/win32/system_button_text.h"

namespace sondel::win32 {
namespace {

struct InputBoxState {
  const std::wstring& prompt;
  const std::wstring& title;
  std::size_t max_length;
  std::wstring answer;
};

INT_PTR CALLBACK InputBoxProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* state = reinterpret_cast<InputBoxState*>(lparam);
      SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      SetWindowTextW(dialog, state->title.c_str());
      SetDlgItemTextW(dialog, IDC_INPUT_PROMPT, state->prompt.c_str());
      // The buttons speak the language of the system's own message boxes; the template's words are the fallback.
      for (const int button : {IDOK, IDCANCEL}) {
        if (const std::optional<std::wstring> text = SystemButtonText(button))
          SetDlgItemTextW(dialog, button, text->c_str());
      }
      // The edit field counts in UTF-16 units, as the caller does.
      SendDlgItemMessageW(dialog, IDC_INPUT_TEXT, EM_LIMITTEXT, state->max_length, 0);
      // The typing goes straight into the field; FALSE keeps the dialog manager from moving the focus to OK.
      SetFocus(GetDlgItem(dialog, IDC_INPUT_TEXT));
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK) {
        auto* state = reinterpret_cast<InputBoxState*>(GetWindowLongPtrW(dialog, DWLP_USER));
        HWND field = GetDlgItem(dialog, IDC_INPUT_TEXT);
        std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(field)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(GetWindowTextW(field, text.data(), static_cast<int>(text.size()))));
        state->answer = std::move(text);
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wparam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

}  // namespace

std::wstring ShowInputBox(HWND owner, const std::wstring& prompt, const std::wstring& title, std::size_t max_length) {
  InputBoxState state{prompt, title, max_length, {}};
  const INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_INPUTBOX), owner, InputBoxProc,
                                         reinterpret_cast<LPARAM>(&state));
  return result == IDOK ? state.answer : std::wstring();
}

}  // namespace sondel::win32
