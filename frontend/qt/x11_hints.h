#pragma once

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWindow>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

namespace sondel {

// The connection to the X server that Qt opened; null where Qt runs on another platform.
inline xcb_connection_t* X11Connection() {
  auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 != nullptr ? x11->connection() : nullptr;
}

// The atom named `name`, or XCB_ATOM_NONE when the server gives none. An atom keeps its number for as long as the
// server runs, so each is asked for once per connection and remembered.
xcb_atom_t InternAtom(xcb_connection_t* connection, std::string_view name);
// Asks for all of `names` at once and remembers them: one round trip to the server, where InternAtom on each of
// them would wait for each.
void InternAtoms(xcb_connection_t* connection, std::initializer_list<std::string_view> names);

// The atoms of a window's ATOM-list property such as _NET_WM_STATE; empty when it has none.
std::vector<xcb_atom_t> AtomList(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property);

// The window has the _NET_WM_STATE `state`, in its own property.
bool HasState(WId window, std::string_view state);

// A client message about `window` to the window manager, sent to the root window as EWMH has it; false when the
// server refused it.
bool SendToWindowManager(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                         const std::array<std::uint32_t, 5>& data);

// The window manager manages the window: it gave it a WM_STATE, Normal or Iconic. A managed window asks for its
// states by client message, even while unmapped (minimized, or hidden by the window manager); only a window that is
// not managed writes them into its own properties, which the window manager reads when it maps it.
bool ManagedByWindowManager(xcb_connection_t* connection, xcb_window_t window);

// Puts the window on every workspace: _NET_WM_DESKTOP 0xFFFFFFFF and _NET_WM_STATE_STICKY, in the window's own
// properties while it is not managed, as requests once it is.
void KeepOnAllDesktops(WId window);
// The window manager shows the window on every workspace.
bool OnAllDesktops(WId window);

// Lists WM_TAKE_FOCUS among the window's WM_PROTOCOLS, or takes it off: a window manager that focuses every new
// window asks one that takes no input whether it wants the focus through it (awesome does), and Qt says yes.
void OfferTakeFocus(WId window, bool offered);

// Asks the window manager (through the Motif hints that most of them read) to offer no moving and no resizing of
// the window: Qt sets the hints for decorations only. Call it after the native window exists.
void ForbidMoveAndResize(WId window);

}  // namespace sondel
