#include "frontend/qt/one_bar.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <cstdint>
#include <utility>

#include "frontend/qt/x11_hints.h"
#include "system/xcb_reply.h"

namespace sondel {
namespace {

// What a later start asks of the running bar, in its message of the selection's type.
constexpr std::uint32_t kShow = 1;

// Owned, as managers own theirs (ICCCM 2.8), by a window of the running bar: the X server drops the ownership when
// that window goes with the bar's connection, however the bar ended, SIGKILL included.
class DesktopClaim : public QAbstractNativeEventFilter {
 public:
  bool Take() {
    connection_ = X11Connection();
    if (connection_ == nullptr) return true;
    selection_ = InternAtom(connection_, kOneBarSelection);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    if (selection_ == XCB_ATOM_NONE || screen == nullptr) return true;

    // Never mapped; it lives as long as the connection, which Qt keeps open for the whole run. It carries the
    // selection's name as a property, by which another bar knows it for a bar's.
    owner_ = xcb_generate_id(connection_);
    const std::uint32_t override_redirect = 1;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, owner_, screen->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &override_redirect);
    const std::uint32_t mark = 1;
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, owner_, selection_, XCB_ATOM_CARDINAL, 32, 1, &mark);

    const xcb_window_t holder = TakeIfFree();
    if (holder != XCB_WINDOW_NONE) {
      xcb_destroy_window(connection_, owner_);
      owner_ = XCB_WINDOW_NONE;
      if (IsBar(holder)) AskToShow(holder);
    }
    xcb_flush(connection_);
    return holder == XCB_WINDOW_NONE;
  }

  void WhenAskedToShow(std::function<void()> show) { show_ = std::move(show); }

  void Keep(std::function<void()> end) {
    if (owner_ == XCB_WINDOW_NONE) return;
    end_ = std::move(end);
    // Told of every change of the selection's owner, its going with a window or a client included, so that a
    // claim that was taken away is taken back when it is free again.
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection_, &xcb_xfixes_id);
    if (xfixes != nullptr && xfixes->present) {
      const XcbReply<xcb_xfixes_query_version_reply_t> version(
          xcb_xfixes_query_version_reply(connection_, xcb_xfixes_query_version(connection_, 5, 0), nullptr));
      xfixes_event_ = static_cast<std::uint8_t>(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
      xcb_xfixes_select_selection_input(connection_, owner_, selection_,
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                            XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                            XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
    xcb_flush(connection_);
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || end_ == nullptr) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const std::uint8_t kind = event->response_type & 0x7F;
    if (kind == XCB_CLIENT_MESSAGE) {
      const auto* ask = reinterpret_cast<const xcb_client_message_event_t*>(event);
      if (ask->window != owner_ || ask->type != selection_ || ask->format != 32 || ask->data.data32[0] != kShow) {
        return false;
      }
      if (show_ != nullptr) show_();
      return true;
    }
    if (kind == XCB_SELECTION_CLEAR) {
      const auto* clear = reinterpret_cast<const xcb_selection_clear_event_t*>(event);
      if (clear->owner != owner_ || clear->selection != selection_) return false;
    } else if (xfixes_event_ != 0 && kind == xfixes_event_) {
      const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
      if (notify->window != owner_ || notify->selection != selection_) return false;
    } else {
      return false;
    }
    Reconsider();
    return true;
  }

 private:
  // Looks and takes under a server grab, so that no other client runs between the two: two bars started together,
  // or one starting while this one takes its claim back, can't both find the selection free. The owner that was
  // there, or none when the selection is now this bar's.
  xcb_window_t TakeIfFree() {
    xcb_grab_server(connection_);
    const XcbReply<xcb_get_selection_owner_reply_t> current(
        xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, selection_), nullptr));
    const xcb_window_t holder = current ? current->owner : xcb_window_t{XCB_WINDOW_NONE};
    if (holder == XCB_WINDOW_NONE) xcb_set_selection_owner(connection_, owner_, selection_, XCB_CURRENT_TIME);
    xcb_ungrab_server(connection_);
    xcb_flush(connection_);
    return holder == owner_ ? xcb_window_t{XCB_WINDOW_NONE} : holder;
  }

  bool IsBar(xcb_window_t window) {
    const XcbReply<xcb_get_property_reply_t> mark(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, selection_, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    return mark && mark->type == XCB_ATOM_CARDINAL && xcb_get_property_value_length(mark.get()) == 4;
  }

  // Sent to the running bar's owner window alone (no event mask: to the client that made it), and checked, so that
  // it has reached the server before this start ends.
  void AskToShow(xcb_window_t holder) {
    xcb_client_message_event_t ask{};
    ask.response_type = XCB_CLIENT_MESSAGE;
    ask.format = 32;
    ask.window = holder;
    ask.type = selection_;
    ask.data.data32[0] = kShow;
    const XcbReply<xcb_generic_error_t> error(xcb_request_check(
        connection_,
        xcb_send_event_checked(connection_, 0, holder, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ask))));
  }

  void Reconsider() {
    const xcb_window_t holder = TakeIfFree();
    // Held by another program: this bar waits for it to be free. Held by another bar: that one is the display's.
    if (holder != XCB_WINDOW_NONE && IsBar(holder)) std::exchange(end_, nullptr)();
  }

  xcb_connection_t* connection_ = nullptr;
  xcb_atom_t selection_ = XCB_ATOM_NONE;
  xcb_window_t owner_ = XCB_WINDOW_NONE;
  std::uint8_t xfixes_event_ = 0;
  std::function<void()> end_;
  std::function<void()> show_;
};

DesktopClaim& Claim() {
  static DesktopClaim claim;
  return claim;
}

}  // namespace

bool ClaimDesktop() { return Claim().Take(); }

void WhenAskedToShow(std::function<void()> show) { Claim().WhenAskedToShow(std::move(show)); }

void KeepDesktopClaim(std::function<void()> end) { Claim().Keep(std::move(end)); }

}  // namespace sondel
