#pragma once

namespace sondel {

// Starts Qt's bridge to the screen readers' bus without ever starting a session bus for it. Where the session has
// no bus (no DBUS_SESSION_BUS_ADDRESS and no $XDG_RUNTIME_DIR/bus), D-Bus would autolaunch one that outlives the
// bar; the bridge is then given the accessibility bus that the X root window names (AT_SPI_BUS), or none at all.
// The environment that the programs the bar starts inherit is left as it was. Call it once, after the QApplication
// exists and before any window is shown.
void StartAccessibilityBridge();

}  // namespace sondel
