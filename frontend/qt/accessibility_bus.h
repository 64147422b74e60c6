#pragma once

namespace sondel {

// Starts Qt's bridge to the screen readers' bus without ever starting a session bus for it. Where the session has
// no bus (no DBUS_SESSION_BUS_ADDRESS and no $XDG_RUNTIME_DIR/bus), D-Bus would autolaunch one that outlives the
// bar; the bridge is then given the accessibility bus that the X root window names (AT_SPI_BUS), or none at all.
// The environment that the programs the bar starts inherit is left as it was. Call it once, after the QApplication
// exists and before any window is shown.
void StartAccessibilityBridge();

// While it lives, where the session has no bus, libdbus is given an address of no transport, which it refuses at
// once, in place of autolaunching a bus: Qt 6.8's desktop services ask for the session bus while the QApplication
// is made. The environment is put back as it was when it goes.
class NoSessionBusAutolaunch {
 public:
  NoSessionBusAutolaunch();
  ~NoSessionBusAutolaunch();
  NoSessionBusAutolaunch(const NoSessionBusAutolaunch&) = delete;
  NoSessionBusAutolaunch& operator=(const NoSessionBusAutolaunch&) = delete;

 private:
  bool set_ = false;
};

}  // namespace sondel
