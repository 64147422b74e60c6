#pragma once

#include <cstdint>
#include <string_view>

// The X11 names and numbers that the bar speaks to window managers with, as ICCCM, EWMH and the Motif hints
// define them.
namespace sondel::x11 {

// ICCCM.
inline constexpr std::string_view kWmState = "WM_STATE";
inline constexpr std::string_view kWmProtocols = "WM_PROTOCOLS";
inline constexpr std::string_view kWmTakeFocus = "WM_TAKE_FOCUS";
// WM_STATE's values.
inline constexpr std::uint32_t kWithdrawnState = 0;
inline constexpr std::uint32_t kIconicState = 3;

// EWMH: the root's properties.
inline constexpr std::string_view kNetSupported = "_NET_SUPPORTED";
inline constexpr std::string_view kNetWorkArea = "_NET_WORKAREA";
inline constexpr std::string_view kNetShowingDesktop = "_NET_SHOWING_DESKTOP";
inline constexpr std::string_view kNetSupportingWmCheck = "_NET_SUPPORTING_WM_CHECK";
// EWMH: the window manager's name, on its check window, and the type of that text.
inline constexpr std::string_view kNetWmName = "_NET_WM_NAME";
inline constexpr std::string_view kUtf8String = "UTF8_STRING";
inline constexpr std::string_view kNetCurrentDesktop = "_NET_CURRENT_DESKTOP";
// EWMH: a window's properties and their values.
inline constexpr std::string_view kNetWmDesktop = "_NET_WM_DESKTOP";
inline constexpr std::string_view kNetWmWindowType = "_NET_WM_WINDOW_TYPE";
inline constexpr std::string_view kNetWmWindowTypeDock = "_NET_WM_WINDOW_TYPE_DOCK";
inline constexpr std::string_view kNetWmState = "_NET_WM_STATE";
inline constexpr std::string_view kNetWmStateAbove = "_NET_WM_STATE_ABOVE";
inline constexpr std::string_view kNetWmStateSkipTaskbar = "_NET_WM_STATE_SKIP_TASKBAR";
inline constexpr std::string_view kNetWmStateSticky = "_NET_WM_STATE_STICKY";
inline constexpr std::string_view kNetWmStateHidden = "_NET_WM_STATE_HIDDEN";
inline constexpr std::string_view kNetWmStateFocused = "_NET_WM_STATE_FOCUSED";
inline constexpr std::string_view kNetWmStateDemandsAttention = "_NET_WM_STATE_DEMANDS_ATTENTION";
inline constexpr std::string_view kNetActiveWindow = "_NET_ACTIVE_WINDOW";
// The desktop number of a window on all desktops.
inline constexpr std::uint32_t kAllDesktops = 0xFFFFFFFFu;
// The _NET_WM_STATE request's actions, and "a normal application" as the source of a request.
inline constexpr std::uint32_t kNetWmStateRemove = 0;
inline constexpr std::uint32_t kNetWmStateAdd = 1;
inline constexpr std::uint32_t kSourceApplication = 1;

// The Motif hints (flags, functions, decorations, input mode, status) and the flags of the two fields they set.
inline constexpr std::string_view kMotifWmHints = "_MOTIF_WM_HINTS";
inline constexpr std::uint32_t kMwmHintsFunctions = 1u << 0;
inline constexpr std::uint32_t kMwmHintsDecorations = 1u << 1;

// The root's property that names the screen readers' bus, as the AT-SPI bus launcher sets it.
inline constexpr std::string_view kAtSpiBus = "AT_SPI_BUS";

}  // namespace sondel::x11
