#include "frontend/qt/one_bar.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <string_view>

#include "frontend/qt/x11_hints.h"
#include "platform/x11/xcb_reply.h"

namespace sondel {
namespace {

// Owned, as managers own theirs (ICCCM 2.8), by a window of the running bar: the X server drops the ownership when
// that window goes with the bar's connection, however the bar ended, SIGKILL included.
constexpr std::string_view kSelectionName = "_ORG_EXAMPLE_SONDEL_BAR";

}  // namespace

bool ClaimDesktop() {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr) return true;
  const xcb_atom_t selection = InternAtom(connection, kSelectionName);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  if (selection == XCB_ATOM_NONE || screen == nullptr) return true;

  // Never mapped; it lives as long as the connection, which Qt keeps open for the whole run.
  const xcb_window_t owner = xcb_generate_id(connection);
  const std::uint32_t override_redirect = 1;
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, owner, screen->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &override_redirect);

  // Under the grab no other client runs between the look and the take, so two bars started together can't both
  // find the selection free.
  xcb_grab_server(connection);
  const XcbReply<xcb_get_selection_owner_reply_t> current(
      xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
  const bool taken = current && current->owner != XCB_WINDOW_NONE;
  if (!taken) xcb_set_selection_owner(connection, owner, selection, XCB_CURRENT_TIME);
  xcb_ungrab_server(connection);
  if (taken) xcb_destroy_window(connection, owner);
  xcb_flush(connection);
  return !taken;
}

}  // namespace sondel
