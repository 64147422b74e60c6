#pragma once

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWindow>
#include <string_view>

#include "platform/x11/xcb_reply.h"

namespace sondel {

// The connection to the X server that Qt opened; null where Qt runs on another platform.
inline xcb_connection_t* X11Connection() {
  auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 != nullptr ? x11->connection() : nullptr;
}

// The atom named `name`, or XCB_ATOM_NONE when the server gives none.
inline xcb_atom_t InternAtom(xcb_connection_t* connection, std::string_view name) {
  const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Asks the window manager (through the Motif hints that most of them read) to offer no moving and no resizing of
// the window: Qt sets the hints for decorations only. Call it after the native window exists.
void ForbidMoveAndResize(WId window);

}  // namespace sondel
