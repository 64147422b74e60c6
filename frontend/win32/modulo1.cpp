#include "platform/modulo1.h"

#include <windows.h>

#include "frontend/win32/modulo1_system_calls.h"
#include "system/late_bound.h"
#include "system/win32_text.h"

namespace sondel {
namespace win32 {

// Window handles are 32-bit values, sign-extended in a 64-bit process.
HWND HandleToWindow(std::uint32_t window_handle) {
  return static_cast<HWND>(LongToHandle(static_cast<LONG>(window_handle)));
}
std::uint32_t WindowToHandle(HWND window) { return HandleToULong(window); }

std::optional<Flag16> SetTopmostWith(SetWindowPosFunction* set_window_pos, std::uint32_t window_handle,
                                     Flag16 topmost) {
  if (set_window_pos == nullptr) return std::nullopt;
  const HWND place = topmost != 0 ? HWND_TOPMOST : HWND_NOTOPMOST;
  const BOOL result = set_window_pos(HandleToWindow(window_handle), place, 0, 0, 0, 0, kTopmostFlags);
  return result != 0 ? kTrue : kFalse;
}

std::optional<std::int32_t> ShellOpenWith(GetDesktopWindowFunction* get_desktop_window,
                                          ShellExecuteWFunction* shell_execute, std::string_view target) {
  if (get_desktop_window == nullptr || shell_execute == nullptr) return std::nullopt;
  const HWND owner = get_desktop_window();
  // The wide entry point: every character typed reaches the program that opens the target, none best-fitted to
  // the ANSI code page. The target comes as the core built it, quotes and controls already encoded.
  const std::wstring file = Utf8ToWide(target);
  const HINSTANCE result = shell_execute(owner, L"Open", file.c_str(), L"", L"", SW_SHOWNORMAL);
  // The shell's result is a code in a handle's clothes; it fits 32 bits.
  return static_cast<std::int32_t>(reinterpret_cast<INT_PTR>(result));
}

}  // namespace win32

std::optional<Flag16> SetTopmost(std::uint32_t window_handle, Flag16 topmost) {
  static win32::LateBound<win32::SetWindowPosFunction> set_window_pos{"user32", "SetWindowPos"};
  return win32::SetTopmostWith(set_window_pos.Get(), window_handle, topmost);
}

std::optional<std::int32_t> ShellOpen(std::string_view target) {
  static win32::LateBound<win32::GetDesktopWindowFunction> get_desktop_window{"user32", "GetDesktopWindow"};
  static win32::LateBound<win32::ShellExecuteWFunction> shell_execute{"SHELL32.DLL", "ShellExecuteW"};
  return win32::ShellOpenWith(get_desktop_window.Get(), shell_execute.Get(), target);
}

}  // namespace sondel
