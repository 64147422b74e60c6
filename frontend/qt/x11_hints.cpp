#include "frontend/qt/x11_hints.h"

#include <array>

namespace sondel {
namespace {

// The _MOTIF_WM_HINTS layout: flags, functions, decorations, input mode, status.
constexpr std::uint32_t kMwmHintsFunctions = 1u << 0;
constexpr std::uint32_t kMwmHintsDecorations = 1u << 1;

}  // namespace

void ForbidMoveAndResize(WId window) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr || window == 0) return;
  const xcb_atom_t hints_atom = InternAtom(connection, "_MOTIF_WM_HINTS");
  if (hints_atom == XCB_ATOM_NONE) return;
  // No function bit and no decoration bit: no moving, resizing, title bar or border from the window manager.
  const std::array<std::uint32_t, 5> hints{kMwmHintsFunctions | kMwmHintsDecorations, 0, 0, 0, 0};
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window), hints_atom, hints_atom, 32,
                      static_cast<std::uint32_t>(hints.size()), hints.data());
  xcb_flush(connection);
}

}  // namespace sondel
