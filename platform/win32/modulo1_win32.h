#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/modulo1.h"

// Modulo1's two procedures over the functions they call, so that the argument values can be checked against a
// stand-in; SetTopmost and ShellOpen pass the functions bound at their first call.
namespace sondel::win32 {

using SetWindowPosFunction = BOOL WINAPI(HWND, HWND, int, int, int, int, UINT);
using GetDesktopWindowFunction = HWND WINAPI();
using ShellExecuteAFunction = HINSTANCE WINAPI(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);

// SWP_NOSIZE | SWP_NOMOVE | SWP_NOREDRAW: only the place in the stacking order changes.
inline constexpr UINT kTopmostFlags = 0x000B;

std::optional<Flag16> SetTopmostWith(SetWindowPosFunction* set_window_pos, std::uint32_t window_handle, Flag16 topmost);
std::optional<std::int32_t> ShellOpenWith(GetDesktopWindowFunction* get_desktop_window,
                                          ShellExecuteAFunction* shell_execute, std::string_view target);

HWND HandleToWindow(std::uint32_t window_handle);
std::uint32_t WindowToHandle(HWND window);

}  // namespace sondel::win32
