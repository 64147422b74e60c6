#include "platform/qt/x11_hints.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <array>
#include <cstdlib>
#include <memory>

namespace sondel {
namespace {

// The _MOTIF_WM_HINTS layout: flags, functions, decorations, input mode, status.
constexpr std::uint32_t kMwmHintsFunctions = 1u << 0;
constexpr std::uint32_t kMwmHintsDecorations = 1u << 1;

}  // namespace

void ForbidMoveAndResize(WId window) {
  auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  if (connection == nullptr || window == 0) return;
  constexpr std::string_view kName = "_MOTIF_WM_HINTS";
  const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
      xcb_intern_atom_reply(
          connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(kName.size()), kName.data()), nullptr),
      &std::free);
  if (!atom) return;
  // No function bit and no decoration bit: no moving, resizing, title bar or border from the window manager.
  const std::array<std::uint32_t, 5> hints{kMwmHintsFunctions | kMwmHintsDecorations, 0, 0, 0, 0};
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window), atom->atom, atom->atom, 32,
                      static_cast<std::uint32_t>(hints.size()), hints.data());
  xcb_flush(connection);
}

}  // namespace sondel
