#include "frontend/qt/x11_hints.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "frontend/qt/x11_atoms.h"
#include "system/xcb_reply.h"

namespace sondel {
namespace {

// The atoms asked for on the connection that asked last: the bar has one, Qt's.
struct AtomCache {
  xcb_connection_t* connection = nullptr;
  std::unordered_map<std::string, xcb_atom_t> atoms;
};

AtomCache& AtomsOf(xcb_connection_t* connection) {
  static AtomCache cache;
  if (cache.connection != connection) cache = AtomCache{connection, {}};
  return cache;
}

xcb_intern_atom_cookie_t AskForAtom(xcb_connection_t* connection, std::string_view name) {
  return xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data());
}

void Remember(AtomCache& cache, std::string_view name, xcb_intern_atom_cookie_t cookie) {
  const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(cache.connection, cookie, nullptr));
  if (reply && reply->atom != XCB_ATOM_NONE) cache.atoms.emplace(name, reply->atom);
}

struct DesktopAtoms {
  xcb_atom_t desktop, state, sticky;
  bool valid() const { return desktop != XCB_ATOM_NONE && state != XCB_ATOM_NONE && sticky != XCB_ATOM_NONE; }
};

DesktopAtoms DesktopAtomsOf(xcb_connection_t* connection) {
  return {InternAtom(connection, x11::kNetWmDesktop), InternAtom(connection, x11::kNetWmState),
          InternAtom(connection, x11::kNetWmStateSticky)};
}

std::optional<std::uint32_t> Desktop(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t desktop) {
  const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, desktop, XCB_ATOM_CARDINAL, 0, 1), nullptr));
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4) return std::nullopt;
  return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

}  // namespace

bool ManagedByWindowManager(xcb_connection_t* connection, xcb_window_t window) {
  const xcb_atom_t wm_state = InternAtom(connection, x11::kWmState);
  if (wm_state == XCB_ATOM_NONE) return false;
  const XcbReply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, wm_state, wm_state, 0, 2), nullptr));
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return false;
  return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())) != x11::kWithdrawnState;
}

std::vector<xcb_atom_t> AtomList(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
  const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ATOM, 0, 1024), nullptr));
  if (!reply || reply->format != 32 || reply->type != XCB_ATOM_ATOM) return {};
  const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

bool HasState(WId window, std::string_view state) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr || window == 0) return false;
  const xcb_atom_t wanted = InternAtom(connection, state);
  const std::vector<xcb_atom_t> states =
      AtomList(connection, static_cast<xcb_window_t>(window), InternAtom(connection, x11::kNetWmState));
  return wanted != XCB_ATOM_NONE && std::find(states.begin(), states.end(), wanted) != states.end();
}

bool SendToWindowManager(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                         const std::array<std::uint32_t, 5>& data) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = type;
  std::copy(data.begin(), data.end(), message.data.data32);
  const XcbReply<xcb_generic_error_t> error(xcb_request_check(
      connection, xcb_send_event_checked(connection, 0, root,
                                         XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                         reinterpret_cast<const char*>(&message))));
  return !error;
}

void KeepOnAllDesktops(WId window_id) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr || window_id == 0) return;
  const auto window = static_cast<xcb_window_t>(window_id);
  const DesktopAtoms atoms = DesktopAtomsOf(connection);
  const XcbReply<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
  if (!atoms.valid() || !geometry) return;

  if (!ManagedByWindowManager(connection, window)) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atoms.desktop, XCB_ATOM_CARDINAL, 32, 1,
                        &x11::kAllDesktops);
    std::vector<xcb_atom_t> states = AtomList(connection, window, atoms.state);
    if (std::find(states.begin(), states.end(), atoms.sticky) == states.end()) states.push_back(atoms.sticky);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atoms.state, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(states.size()), states.data());
  } else {
    SendToWindowManager(connection, geometry->root, window, atoms.desktop,
                        {x11::kAllDesktops, x11::kSourceApplication, 0, 0, 0});
    SendToWindowManager(connection, geometry->root, window, atoms.state,
                        {x11::kNetWmStateAdd, atoms.sticky, XCB_ATOM_NONE, x11::kSourceApplication, 0});
  }
  xcb_flush(connection);
}

xcb_atom_t InternAtom(xcb_connection_t* connection, std::string_view name) {
  AtomCache& cache = AtomsOf(connection);
  auto found = cache.atoms.find(std::string(name));
  if (found == cache.atoms.end()) {
    Remember(cache, name, AskForAtom(connection, name));
    found = cache.atoms.find(std::string(name));
  }
  return found != cache.atoms.end() ? found->second : xcb_atom_t{XCB_ATOM_NONE};
}

void InternAtoms(xcb_connection_t* connection, std::initializer_list<std::string_view> names) {
  AtomCache& cache = AtomsOf(connection);
  std::vector<std::pair<std::string_view, xcb_intern_atom_cookie_t>> asked;
  for (const std::string_view name : names) {
    if (!cache.atoms.contains(std::string(name))) asked.emplace_back(name, AskForAtom(connection, name));
  }
  for (const auto& [name, cookie] : asked) Remember(cache, name, cookie);
}

bool OnAllDesktops(WId window_id) {
  // The desktop number is what decides: a window manager without the sticky state (openbox) drops that from the
  // list and still shows the window everywhere.
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr || window_id == 0) return false;
  const xcb_atom_t desktop = InternAtom(connection, x11::kNetWmDesktop);
  return desktop != XCB_ATOM_NONE &&
         Desktop(connection, static_cast<xcb_window_t>(window_id), desktop) == x11::kAllDesktops;
}

void OfferTakeFocus(WId window_id, bool offered) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr || window_id == 0) return;
  const auto window = static_cast<xcb_window_t>(window_id);
  const xcb_atom_t protocols = InternAtom(connection, x11::kWmProtocols);
  const xcb_atom_t take_focus = InternAtom(connection, x11::kWmTakeFocus);
  if (protocols == XCB_ATOM_NONE || take_focus == XCB_ATOM_NONE) return;
  std::vector<xcb_atom_t> listed = AtomList(connection, window, protocols);
  std::erase(listed, take_focus);
  if (offered) listed.push_back(take_focus);
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32,
                      static_cast<std::uint32_t>(listed.size()), listed.data());
  xcb_flush(connection);
}

void ForbidMoveAndResize(WId window) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr || window == 0) return;
  const xcb_atom_t hints_atom = InternAtom(connection, x11::kMotifWmHints);
  if (hints_atom == XCB_ATOM_NONE) return;
  // No function bit and no decoration bit: no moving, resizing, title bar or border from the window manager.
  const std::array<std::uint32_t, 5> hints{x11::kMwmHintsFunctions | x11::kMwmHintsDecorations, 0, 0, 0, 0};
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window), hints_atom, hints_atom, 32,
                      static_cast<std::uint32_t>(hints.size()), hints.data());
  xcb_flush(connection);
}

}  // namespace sondel
