// Another X client and the bar's selection: "take" owns it (as a bar's owner would, with "--as-bar") until the
// program is ended, and says "owned" once it does; "owner" says who owns it now: "none", "bar" or "other".

#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

constexpr std::string_view kSelection = "_ORG_EXAMPLE_SONDEL_BAR";

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t Atom(xcb_connection_t* connection) {
  const Reply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(
          connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(kSelection.size()), kSelection.data()),
          nullptr),
      &std::free);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

xcb_window_t Owner(xcb_connection_t* connection, xcb_atom_t selection) {
  const Reply<xcb_get_selection_owner_reply_t> reply(
      xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr), &std::free);
  return reply ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  const bool as_bar = argc > 2 && std::strcmp(argv[2], "--as-bar") == 0;
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection) != 0) return 1;
  const xcb_atom_t selection = Atom(connection);
  if (mode == "owner") {
    const xcb_window_t owner = Owner(connection, selection);
    const char* who = "none";
    if (owner != XCB_WINDOW_NONE) {
      const Reply<xcb_get_property_reply_t> mark(
          xcb_get_property_reply(connection, xcb_get_property(connection, 0, owner, selection, XCB_ATOM_CARDINAL, 0, 1),
                                 nullptr),
          &std::free);
      who = mark && mark->type == XCB_ATOM_CARDINAL ? "bar" : "other";
    }
    std::printf("%s\n", who);
    std::fflush(stdout);
    xcb_disconnect(connection);
    return 0;
  }
  if (mode != "take") {
    xcb_disconnect(connection);
    return 2;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const xcb_window_t window = xcb_generate_id(connection);
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, -1, -1, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  if (as_bar) {
    const std::uint32_t mark = 1;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, selection, XCB_ATOM_CARDINAL, 32, 1, &mark);
  }
  xcb_set_selection_owner(connection, window, selection, XCB_CURRENT_TIME);
  if (Owner(connection, selection) != window) return 1;
  std::printf("owned\n");
  std::fflush(stdout);
  // Owned until the program is ended; the server then frees the selection with the connection.
  for (;;) pause();
}
