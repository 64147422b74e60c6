#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace sondel::win32 {

// The word that the system's own message boxes show on the button with this dialog id (IDOK, IDCANCEL, ...), in
// the user interface language; nullopt where the system gives none.
std::optional<std::wstring> SystemButtonText(int button_id);

// The text of the item with this id in a dialog template (DLGTEMPLATE or DLGTEMPLATEEX); nullopt when the template
// holds no such item, gives it no text or a resource number instead, or ends before it.
std::optional<std::wstring> DialogTemplateItemText(std::span<const std::byte> dialog_template, int item_id);

}  // namespace sondel::win32
