// Modulo1 on X11: the topmost state through the EWMH _NET_WM_STATE protocol, the opener through xdg-open.
#include "platform/modulo1.h"

#include <xcb/xcb.h>

#include <QProcess>
#include <vector>

#include "frontend/qt/qt_text.h"
#include "frontend/qt/wayland_layer_shell.h"
#include "frontend/qt/x11_atoms.h"
#include "frontend/qt/x11_hints.h"
#include "system/xcb_reply.h"

namespace sondel {
namespace {

// ShellExecute's conventions: above 32 is success, 2 (ERROR_FILE_NOT_FOUND) when the opener can't be started.
constexpr std::int32_t kShellOpened = 33;
constexpr std::int32_t kShellFileNotFound = 2;

constexpr xcb_atom_t kNoAtom = XCB_ATOM_NONE;

// A window that the window manager does not manage carries its wanted states in its own property, which the window
// manager reads when the window is mapped; the other states already there are kept.
bool SetStatesOnUnmapped(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t net_wm_state, xcb_atom_t above,
                         xcb_atom_t skip_taskbar, bool topmost) {
  std::vector<xcb_atom_t> states;
  for (const xcb_atom_t state : AtomList(connection, window, net_wm_state)) {
    if (state != above && state != skip_taskbar) states.push_back(state);
  }
  if (topmost) states.push_back(above);
  states.push_back(skip_taskbar);
  const XcbReply<xcb_generic_error_t> error(xcb_request_check(
      connection, xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, window, net_wm_state, XCB_ATOM_ATOM,
                                              32, static_cast<std::uint32_t>(states.size()), states.data())));
  return !error;
}

// A managed window, mapped or not, asks the window manager, through the root window, as EWMH has it.
bool RequestState(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, xcb_atom_t net_wm_state,
                  std::uint32_t action, xcb_atom_t state) {
  return SendToWindowManager(connection, root, window, net_wm_state,
                             {action, state, kNoAtom, x11::kSourceApplication, 0});
}

}  // namespace

std::optional<Flag16> SetTopmost(std::uint32_t window_handle, Flag16 topmost) {
  xcb_connection_t* connection = X11Connection();
  // A layer surface on the overlay layer is above every window already, full-screen ones included.
  if (connection == nullptr) return OnLayerShell() ? std::optional<Flag16>(kTrue) : std::nullopt;
  const xcb_window_t window = window_handle;
  const bool wanted = topmost != 0;

  const XcbReply<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
  if (!geometry) return kFalse;

  const xcb_atom_t net_wm_state = InternAtom(connection, x11::kNetWmState);
  const xcb_atom_t above = InternAtom(connection, x11::kNetWmStateAbove);
  const xcb_atom_t skip_taskbar = InternAtom(connection, x11::kNetWmStateSkipTaskbar);
  if (net_wm_state == kNoAtom || above == kNoAtom || skip_taskbar == kNoAtom) return kFalse;

  bool done = false;
  if (!ManagedByWindowManager(connection, window)) {
    done = SetStatesOnUnmapped(connection, window, net_wm_state, above, skip_taskbar, wanted);
  } else {
    done = RequestState(connection, geometry->root, window, net_wm_state,
                        wanted ? x11::kNetWmStateAdd : x11::kNetWmStateRemove, above) &&
           RequestState(connection, geometry->root, window, net_wm_state, x11::kNetWmStateAdd, skip_taskbar);
  }
  xcb_flush(connection);
  return done ? kTrue : kFalse;
}

std::optional<std::int32_t> ShellOpen(std::string_view target) {
  // One argument, no shell: the target reaches the opener exactly as given, and nothing in it can run a command.
  return QProcess::startDetached(QStringLiteral("xdg-open"), {ToQString(target)}) ? kShellOpened : kShellFileNotFound;
}

}  // namespace sondel
