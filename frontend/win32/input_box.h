#pragma once

#include <windows.h>

#include <string>

namespace sondel::win32 {

// The project's own input box: the prompt, one empty field, OK and Cancel. Gives the typed text on OK and the
// empty text on Cancel or close.
std::wstring ShowInputBox(HWND owner, const std::wstring& prompt, const std::wstring& title, std::size_t max_length);

}  // namespace sondel::win32
