#pragma once

#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/modulo1.h"

// Modulo1's two procedures over the functions they call, so that the argument values can be checked against a
// stand-in; SetTopmost and ShellOpen pass the functions bound at their first call.
namespace sondel::win32 {

// The types of the functions as the SDK declares them, so that a bound address is called as what it is.
using SetWindowPosFunction = decltype(::SetWindowPos);
using GetDesktopWindowFunction = decltype(::GetDesktopWindow);
using ShellExecuteWFunction = decltype(::ShellExecuteW);

// Only the place in the stacking order changes.
inline constexpr UINT kTopmostFlags = SWP_NOSIZE | SWP_NOMOVE | SWP_NOREDRAW;

std::optional<Flag16> SetTopmostWith(SetWindowPosFunction* set_window_pos, std::uint32_t window_handle, Flag16 topmost);
std::optional<std::int32_t> ShellOpenWith(GetDesktopWindowFunction* get_desktop_window,
                                          ShellExecuteWFunction* shell_execute, std::string_view target);

HWND HandleToWindow(std::uint32_t window_handle);
std::uint32_t WindowToHandle(HWND window);

}  // namespace sondel::win32
