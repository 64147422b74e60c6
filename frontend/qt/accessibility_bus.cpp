#include "frontend/qt/accessibility_bus.h"

#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QAccessible>
#include <QByteArray>
#include <cstdlib>
#include <string>

#include "frontend/qt/x11_atoms.h"
#include "frontend/qt/x11_hints.h"
#include "system/xcb_reply.h"

namespace sondel {
namespace {

// libdbus's own test for a session bus it can reach without autolaunching: the address in the environment, or the
// user's bus socket in the runtime folder, owned by the user.
bool SessionBusKnown() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  struct stat bus {};
  return stat((std::string(runtime) + "/bus").c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode) && bus.st_uid == getuid();
}

// The accessibility bus's address that the bus launcher leaves on the first screen's root window; empty without one.
QByteArray RootAccessibilityBus() {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr) return {};
  const xcb_atom_t property = InternAtom(connection, x11::kAtSpiBus);
  if (property == XCB_ATOM_NONE) return {};
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  constexpr std::uint32_t kLongestAddress = 1024;  // in 32-bit units, as the protocol counts
  const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, root, property, XCB_ATOM_STRING, 0, kLongestAddress), nullptr));
  if (!reply || reply->format != 8) return {};
  return {static_cast<const char*>(xcb_get_property_value(reply.get())), xcb_get_property_value_length(reply.get())};
}

// Asking whether a screen reader listens builds the bridge, which reads the environment once, then and only then.
void BuildBridge() { static_cast<void>(QAccessible::isActive()); }

}  // namespace

void StartAccessibilityBridge() {
  if (SessionBusKnown() || qEnvironmentVariableIsSet("AT_SPI_BUS_ADDRESS")) return BuildBridge();
  const QByteArray accessibility_bus = RootAccessibilityBus();
  if (!accessibility_bus.isEmpty()) {
    // The bridge goes straight to the accessibility bus and asks no session bus for it.
    qputenv("AT_SPI_BUS_ADDRESS", accessibility_bus);
    BuildBridge();
    qunsetenv("AT_SPI_BUS_ADDRESS");
    return;
  }
  // No bus anywhere: libdbus autolaunches only for an X display it is told of, and Qt's connection is already open.
  const QByteArray display = qgetenv("DISPLAY");
  qunsetenv("DISPLAY");
  BuildBridge();
  qputenv("DISPLAY", display);
}

NoSessionBusAutolaunch::NoSessionBusAutolaunch() {
  if (SessionBusKnown()) return;
  qputenv("DBUS_SESSION_BUS_ADDRESS", "none:");
  set_ = true;
}

NoSessionBusAutolaunch::~NoSessionBusAutolaunch() {
  if (set_) qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace sondel
