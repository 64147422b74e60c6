#pragma once

#include <QWindow>

namespace sondel {

// Asks the window manager (through the Motif hints that most of them read) to offer no moving and no resizing of
// the window: Qt sets the hints for decorations only. Call it after the native window exists.
void ForbidMoveAndResize(WId window);

}  // namespace sondel
