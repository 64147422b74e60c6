#include "frontend/qt/x11_place_keeper.h"

#include <xcb/randr.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "frontend/qt/sway_ipc.h"
#include "frontend/qt/x11_atoms.h"
#include "frontend/qt/x11_hints.h"
#include "system/xcb_reply.h"

namespace sondel {
namespace {

// Long enough for a window manager's burst of events (a drag, a new monitor layout) to end; short enough that the
// window is back well within a second.
constexpr std::chrono::milliseconds kQuietSpell{150};
// The wait before a request that went unanswered or was refused is made again; each wait that ends with the window
// still away doubles the next, up to the last, so a window manager that insists hears it twice a minute at most.
constexpr std::chrono::milliseconds kFirstRetry{1000};
constexpr std::chrono::milliseconds kLastRetry{32000};
// A window manager that never confirms the withdrawal (no WM_STATE change) gets the window back after this.
constexpr std::chrono::milliseconds kWithdrawalBound{1000};

std::optional<std::uint32_t> Cardinal(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                      xcb_atom_t type = XCB_ATOM_CARDINAL) {
  const XcbReply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 1), nullptr));
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4) return std::nullopt;
  return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

xcb_window_t RootOf(xcb_connection_t* connection, xcb_window_t window) {
  const XcbReply<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
  return geometry ? geometry->root : xcb_window_t{XCB_WINDOW_NONE};
}

// Where the window's inside really is on the root and its size: Qt's own geometry is what it last heard, which a
// window manager's frame may have left behind.
std::optional<QRect> RootRect(xcb_connection_t* connection, xcb_window_t window) {
  const XcbReply<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
  if (!geometry) return std::nullopt;
  const XcbReply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
      connection, xcb_translate_coordinates(connection, window, geometry->root, 0, 0), nullptr));
  if (!origin) return std::nullopt;
  return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

// The window's top-level ancestor, a child of the root: the window manager's frame around it, or the window itself.
xcb_window_t TopLevelOf(xcb_connection_t* connection, xcb_window_t window) {
  for (int depth = 0; depth < 8; ++depth) {
    const XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    if (!tree || tree->parent == XCB_WINDOW_NONE) return XCB_WINDOW_NONE;
    if (tree->parent == tree->root) return window;
    window = tree->parent;
  }
  return XCB_WINDOW_NONE;
}

// The window manager's name, as it gives it on its check window (EWMH); empty when it gives none.
std::string WindowManagerName(xcb_connection_t* connection, xcb_window_t root) {
  const std::optional<std::uint32_t> check =
      Cardinal(connection, root, InternAtom(connection, x11::kNetSupportingWmCheck), XCB_ATOM_WINDOW);
  if (!check) return {};
  const XcbReply<xcb_get_property_reply_t> name(
      xcb_get_property_reply(connection,
                             xcb_get_property(connection, 0, *check, InternAtom(connection, x11::kNetWmName),
                                              InternAtom(connection, x11::kUtf8String), 0, 64),
                             nullptr));
  if (!name || name->format != 8) return {};
  return {static_cast<const char*>(xcb_get_property_value(name.get())),
          static_cast<std::size_t>(xcb_get_property_value_length(name.get()))};
}

// The top-left corner of the current workspace's work area (EWMH: x, y, width and height for each workspace).
std::optional<QPoint> WorkAreaCorner(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t work_area) {
  if (root == XCB_WINDOW_NONE || work_area == XCB_ATOM_NONE) return std::nullopt;
  const std::uint32_t current = Cardinal(connection, root, InternAtom(connection, x11::kNetCurrentDesktop)).value_or(0);
  const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, root, work_area, XCB_ATOM_CARDINAL, current * 4, 4), nullptr));
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16) return std::nullopt;
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  return QPoint(static_cast<int>(values[0]), static_cast<int>(values[1]));
}

bool AskHasMonitors(xcb_connection_t* connection) {
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection, &xcb_randr_id);
  if (randr == nullptr || randr->present == 0) return false;
  const XcbReply<xcb_randr_query_version_reply_t> version(
      xcb_randr_query_version_reply(connection, xcb_randr_query_version(connection, 1, 5), nullptr));
  return version && (version->major_version > 1 || version->minor_version >= 5);
}

// The server's RandR version does not change while it runs: asked once per connection.
bool HasMonitors(xcb_connection_t* connection) {
  static xcb_connection_t* asked = nullptr;
  static bool has_monitors = false;
  if (asked != connection) {
    has_monitors = AskHasMonitors(connection);
    asked = connection;
  }
  return has_monitors;
}

}  // namespace

QPoint PrimaryMonitorCorner() {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr || !HasMonitors(connection)) return {};
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  if (screen == nullptr) return {};
  const XcbReply<xcb_randr_get_monitors_reply_t> monitors(
      xcb_randr_get_monitors_reply(connection, xcb_randr_get_monitors(connection, screen->root, 1), nullptr));
  if (!monitors) return {};
  std::optional<QPoint> first;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem > 0;
       xcb_randr_monitor_info_next(&it)) {
    const QPoint corner(it.data->x, it.data->y);
    if (it.data->primary != 0) return corner;
    if (!first) first = corner;
  }
  return first.value_or(QPoint());
}

PlaceKeeper::PlaceKeeper(QObject* parent, std::function<QRect()> wanted)
    : QObject(parent), wanted_(std::move(wanted)), quiet_(new QTimer(this)) {
  quiet_->setSingleShot(true);
  quiet_->setInterval(kQuietSpell);
  connect(quiet_, &QTimer::timeout, this, &PlaceKeeper::Check);
  retry_ = new QTimer(this);
  retry_->setSingleShot(true);
  connect(retry_, &QTimer::timeout, this, [this] {
    retry_delay_ = std::min(retry_delay_ * 2, kLastRetry);
    asked_from_.reset();
    refused_.reset();
    Check();
  });
  withdrawn_ = new QTimer(this);
  withdrawn_->setSingleShot(true);
  withdrawn_->setInterval(kWithdrawalBound);
  connect(withdrawn_, &QTimer::timeout, this, &PlaceKeeper::MapAsDock);
}

PlaceKeeper::~PlaceKeeper() {
  if (window_ != XCB_WINDOW_NONE) QCoreApplication::instance()->removeNativeEventFilter(this);
}

void PlaceKeeper::Watch(xcb_window_t window) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr || window == XCB_WINDOW_NONE || window_ != XCB_WINDOW_NONE) return;
  window_ = window;
  work_area_ = InternAtom(connection, x11::kNetWorkArea);
  showing_desktop_ = InternAtom(connection, x11::kNetShowingDesktop);
  wm_state_ = InternAtom(connection, x11::kWmState);
  net_wm_state_ = InternAtom(connection, x11::kNetWmState);
  demands_attention_ = InternAtom(connection, x11::kNetWmStateDemandsAttention);
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection, &xcb_randr_id);
  if (randr != nullptr && randr->present != 0) randr_events_ = randr->first_event;
  // Qt already hears the window's structure and the root's properties; the filter sees them as they come.
  QCoreApplication::instance()->installNativeEventFilter(this);
}

void PlaceKeeper::CheckSoon() {
  if (window_ != XCB_WINDOW_NONE) quiet_->start();
}

bool PlaceKeeper::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (type != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  const std::uint8_t kind = event->response_type & 0x7f;
  // Qt asks for RandR's screen and output events on the root.
  if (randr_events_ != 0 &&
      (kind == randr_events_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY || kind == randr_events_ + XCB_RANDR_NOTIFY)) {
    CheckSoon();
    return false;
  }
  switch (kind) {
    case XCB_CONFIGURE_NOTIFY: {
      const xcb_window_t moved = reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window;
      if (moved == window_ || (moved == frame_ && frame_ != XCB_WINDOW_NONE)) CheckSoon();
      break;
    }
    case XCB_REPARENT_NOTIFY:
      if (reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window == window_) {
        WatchFrame(X11Connection());
        CheckSoon();
      }
      break;
    case XCB_MAP_NOTIFY:
      if (reinterpret_cast<const xcb_map_notify_event_t*>(event)->window == window_) CheckSoon();
      break;
    case XCB_UNMAP_NOTIFY:
      if (reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window == window_) CheckSoon();
      break;
    case XCB_PROPERTY_NOTIFY: {
      const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
      if (property->window == window_ && property->atom == wm_state_ && sight_ == Sight::kWithdrawing) {
        if (property->state == XCB_PROPERTY_DELETE ||
            Cardinal(X11Connection(), window_, wm_state_, wm_state_) == x11::kWithdrawnState) {
          QTimer::singleShot(0, this, &PlaceKeeper::MapAsDock);
        }
      } else if (property->window == window_ && property->atom == net_wm_state_) {
        // At once: a flag for attention shows in a taskbar or a dock as soon as it is set.
        if (sight_ != Sight::kWithdrawing) {
          CheckAttention(X11Connection());
          RememberManagedStates(X11Connection());
        }
        CheckSoon();
      } else if (property->atom == work_area_ || property->atom == showing_desktop_ ||
                 (property->window == window_ && property->atom == wm_state_)) {
        CheckSoon();
      }
      break;
    }
    default:
      break;
  }
  return false;
}

void PlaceKeeper::Check() {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr || sight_ == Sight::kWithdrawing) return;
  RememberManagedStates(connection);
  CheckSight(connection);
  if (sight_ == Sight::kWithdrawing) return;
  CheckPlace(connection);
}

void PlaceKeeper::CheckAttention(xcb_connection_t* connection) {
  if (connection == nullptr) return;
  // A window manager that keeps a new window from the focus (as the bar asks) may flag it as wanting attention
  // instead (mutter does, where it overlaps the focused window); the bar never wants it, and says so.
  const std::vector<xcb_atom_t> states = AtomList(connection, window_, net_wm_state_);
  if (std::find(states.begin(), states.end(), demands_attention_) == states.end() ||
      !ManagedByWindowManager(connection, window_)) {
    return;
  }
  SendToWindowManager(connection, RootOf(connection, window_), window_, net_wm_state_,
                      {x11::kNetWmStateRemove, demands_attention_, XCB_ATOM_NONE, x11::kSourceApplication, 0});
  xcb_flush(connection);
}

void PlaceKeeper::CheckPlace(xcb_connection_t* connection) {
  QRect wanted = wanted_();
  // The window manager keeps ordinary windows inside the work area, docks not: a dock keeps inside it itself, or
  // GNOME Shell's top bar covers it.
  if (sight_ == Sight::kDock) {
    if (const std::optional<QPoint> corner = WorkAreaCorner(connection, RootOf(connection, window_), work_area_)) {
      wanted.moveTo(std::max(wanted.x(), corner->x()), std::max(wanted.y(), corner->y()));
    }
  }
  const std::optional<QRect> real = RootRect(connection, window_);
  WatchFrame(connection);
  if (!real || *real == wanted) {
    frame_asked_ = false;
    asked_from_.reset();
    refused_.reset();
    retry_->stop();
    retry_delay_ = kFirstRetry;
    return;
  }
  if (real == refused_) return;
  if (real == asked_from_) {
    // A tool that moved the window manager's frame (fluxbox, icewm, i3 and awesome let it) left the window
    // manager's own idea of the place behind: to it the window is where it was asked to be. The frame is asked
    // back the way the tool moved it, once.
    if (!frame_asked_ && MoveFrame(connection, *real, wanted)) {
      frame_asked_ = true;
      CheckSoon();
      return;
    }
    // Asked from here and left here: the window manager's rule (a panel's work area, say) stands, or it was busy
    // (kwin ignores requests while the user drags the window). The retry asks again later.
    refused_ = real;
    return;
  }
  asked_from_ = real;
  // A configure request in root coordinates, as ICCCM has a client move its own window; with no frame around the
  // window (the bar asks for none) the window manager puts its inside exactly there.
  const std::array<std::uint32_t, 4> values{
      static_cast<std::uint32_t>(wanted.x()), static_cast<std::uint32_t>(wanted.y()),
      static_cast<std::uint32_t>(wanted.width()), static_cast<std::uint32_t>(wanted.height())};
  // Unanswered or refused, the request is made again after the wait, and the wait grows.
  if (!retry_->isActive()) retry_->start(retry_delay_);
  // Sway centres a floating XWayland window that asks to be moved; it is moved by sway's own command instead.
  if (RunSwayCommand("[id=" + std::to_string(window_) + "] move absolute position " + std::to_string(wanted.x()) +
                     " px " + std::to_string(wanted.y()) + " px, resize set " + std::to_string(wanted.width()) +
                     " px " + std::to_string(wanted.height()) + " px")) {
    CheckSoon();
    return;
  }
  xcb_configure_window(connection, window_,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                       values.data());
  xcb_flush(connection);
  // A window manager that ignores the request sends no event at all (i3, to a window whose frame was moved): the
  // place is looked at again without one.
  CheckSoon();
}

void PlaceKeeper::WatchFrame(xcb_connection_t* connection) {
  // A frame that the window manager made override-redirect (i3's) moves without telling anyone: its own structure
  // events are the only sign. Selecting them on another client's window adds to that client's own selection.
  if (connection == nullptr) return;
  const xcb_window_t frame = TopLevelOf(connection, window_);
  if (frame == frame_) return;
  frame_ = frame == window_ ? xcb_window_t{XCB_WINDOW_NONE} : frame;
  if (frame_ == XCB_WINDOW_NONE) return;
  const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection, frame_, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(connection);
}

bool PlaceKeeper::MoveFrame(xcb_connection_t* connection, const QRect& real, const QRect& wanted) {
  const xcb_window_t frame = TopLevelOf(connection, window_);
  if (frame == XCB_WINDOW_NONE || frame == window_ || real.size() != wanted.size()) return false;
  // The frame's own place on the root, where its border starts (awesome gives it one): what a configure request sets.
  const XcbReply<xcb_get_geometry_reply_t> frame_geometry(
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, frame), nullptr));
  if (!frame_geometry) return false;
  const QPoint target = QPoint(frame_geometry->x, frame_geometry->y) + (wanted.topLeft() - real.topLeft());
  const std::array<std::uint32_t, 2> values{static_cast<std::uint32_t>(target.x()),
                                            static_cast<std::uint32_t>(target.y())};
  xcb_configure_window(connection, frame, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values.data());
  xcb_flush(connection);
  return true;
}

std::vector<xcb_atom_t> PlaceKeeper::StatesToKeep(xcb_connection_t* connection) {
  const xcb_atom_t hidden = InternAtom(connection, x11::kNetWmStateHidden);
  const xcb_atom_t focused = InternAtom(connection, x11::kNetWmStateFocused);
  std::vector<xcb_atom_t> states = AtomList(connection, window_, net_wm_state_);
  std::erase_if(states, [&](xcb_atom_t atom) { return atom == hidden || atom == focused; });
  return states;
}

void PlaceKeeper::RememberManagedStates(xcb_connection_t* connection) {
  // Only while in sight: a window manager that lets a window go may empty its states before it says so.
  const XcbReply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window_), nullptr));
  if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && ManagedByWindowManager(connection, window_)) {
    managed_states_ = StatesToKeep(connection);
  }
}

void PlaceKeeper::BringBack() {
  xcb_connection_t* connection = X11Connection();
  // A window on its way back from "show desktop" is mapped again as soon as it is withdrawn.
  if (connection == nullptr || window_ == XCB_WINDOW_NONE || sight_ == Sight::kWithdrawing) return;
  const XcbReply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window_), nullptr));
  if (!attributes) return;
  if (attributes->map_state != XCB_MAP_STATE_UNMAPPED) {
    KeepOnAllDesktops(window_);
  } else {
    // Minimized, mapping it restores it (ICCCM). Unmapped otherwise, it is withdrawn, whatever a window manager left
    // in WM_STATE (openbox leaves Normal): it carries the states it had, and every workspace, into its next map.
    if (Cardinal(connection, window_, wm_state_, wm_state_) != x11::kIconicState) {
      std::vector<xcb_atom_t> states = managed_states_;
      const xcb_atom_t sticky = InternAtom(connection, x11::kNetWmStateSticky);
      if (std::find(states.begin(), states.end(), sticky) == states.end()) states.push_back(sticky);
      xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window_, net_wm_state_, XCB_ATOM_ATOM, 32,
                          static_cast<std::uint32_t>(states.size()), states.data());
      xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window_, InternAtom(connection, x11::kNetWmDesktop),
                          XCB_ATOM_CARDINAL, 32, 1, &x11::kAllDesktops);
    }
    xcb_map_window(connection, window_);
  }
  const std::uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(connection, window_, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  xcb_flush(connection);
  asked_from_.reset();
  refused_.reset();
  CheckSoon();
}

void PlaceKeeper::CheckSight(xcb_connection_t* connection) {
  if (sight_ != Sight::kAsCreated) return;
  const xcb_window_t root = RootOf(connection, window_);
  const std::optional<std::uint32_t> state = Cardinal(connection, window_, wm_state_, wm_state_);
  if (root == XCB_WINDOW_NONE || Cardinal(connection, root, showing_desktop_) != 1u || !state ||
      *state == x11::kWithdrawnState) {
    return;
  }
  const XcbReply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window_), nullptr));
  if (!attributes) return;
  // KWin 6 hides every window but docks and the desktop through "show desktop", one kept above too, and leaves
  // them mapped and Normal: it only paints them no more. Under KWin the bar becomes a dock whatever it is told.
  if (*state != x11::kIconicState && attributes->map_state != XCB_MAP_STATE_UNMAPPED &&
      WindowManagerName(connection, root) != "KWin") {
    return;
  }

  // Withdrawn as ICCCM has it: unmapped, and told to the window manager by a synthetic UnmapNotify on the root. The
  // window manager drops the window's states with it; they are kept here.
  states_ = StatesToKeep(connection);
  desktop_ = Cardinal(connection, window_, InternAtom(connection, x11::kNetWmDesktop));
  sight_ = Sight::kWithdrawing;
  xcb_unmap_window(connection, window_);
  xcb_unmap_notify_event_t unmap{};
  unmap.response_type = XCB_UNMAP_NOTIFY;
  unmap.event = root;
  unmap.window = window_;
  xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&unmap));
  xcb_flush(connection);
  withdrawn_->start();
}

void PlaceKeeper::MapAsDock() {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr || sight_ != Sight::kWithdrawing) return;
  withdrawn_->stop();
  sight_ = Sight::kDock;
  const xcb_atom_t dock = InternAtom(connection, x11::kNetWmWindowTypeDock);
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window_, InternAtom(connection, x11::kNetWmWindowType),
                      XCB_ATOM_ATOM, 32, 1, &dock);
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window_, InternAtom(connection, x11::kNetWmState),
                      XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(states_.size()), states_.data());
  if (desktop_) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window_, InternAtom(connection, x11::kNetWmDesktop),
                        XCB_ATOM_CARDINAL, 32, 1, &*desktop_);
  }
  xcb_map_window(connection, window_);
  xcb_flush(connection);
  CheckSoon();
}

}  // namespace sondel
