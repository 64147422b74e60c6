#include "frontend/qt/x11_place_keeper.h"

#include <xcb/randr.h>

#include <QCoreApplication>
#include <QTimer>
#include <array>
#include <utility>

#include "frontend/qt/x11_hints.h"

namespace sondel {
namespace {

// Long enough for a window manager's burst of events (a drag, a new monitor layout) to end; short enough that the
// window is back well within a second.
constexpr std::chrono::milliseconds kQuietSpell{150};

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

bool HasMonitors(xcb_connection_t* connection) {
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection, &xcb_randr_id);
  if (randr == nullptr || randr->present == 0) return false;
  const XcbReply<xcb_randr_query_version_reply_t> version(
      xcb_randr_query_version_reply(connection, xcb_randr_query_version(connection, 1, 5), nullptr));
  return version && (version->major_version > 1 || version->minor_version >= 5);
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
}

PlaceKeeper::~PlaceKeeper() {
  if (window_ != XCB_WINDOW_NONE) QCoreApplication::instance()->removeNativeEventFilter(this);
}

void PlaceKeeper::Watch(xcb_window_t window) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr || window == XCB_WINDOW_NONE || window_ != XCB_WINDOW_NONE) return;
  window_ = window;
  work_area_ = InternAtom(connection, "_NET_WORKAREA");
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
    case XCB_CONFIGURE_NOTIFY:
      if (reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window == window_) CheckSoon();
      break;
    case XCB_REPARENT_NOTIFY:
      if (reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window == window_) CheckSoon();
      break;
    case XCB_MAP_NOTIFY:
      if (reinterpret_cast<const xcb_map_notify_event_t*>(event)->window == window_) CheckSoon();
      break;
    case XCB_PROPERTY_NOTIFY:
      if (reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom == work_area_) CheckSoon();
      break;
    default:
      break;
  }
  return false;
}

void PlaceKeeper::Check() {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr) return;
  const QRect wanted = wanted_();
  const std::optional<QRect> real = RootRect(connection, window_);
  if (!real || *real == wanted) {
    asked_from_.reset();
    refused_.reset();
    return;
  }
  if (real == refused_) return;
  if (real == asked_from_) {
    // Asked once from here and put back here: the window manager's rule (a panel's work area, say) stands.
    refused_ = real;
    return;
  }
  asked_from_ = real;
  // A configure request in root coordinates, as ICCCM has a client move its own window; with no frame around the
  // window (the bar asks for none) the window manager puts its inside exactly there.
  const std::array<std::uint32_t, 4> values{
      static_cast<std::uint32_t>(wanted.x()), static_cast<std::uint32_t>(wanted.y()),
      static_cast<std::uint32_t>(wanted.width()), static_cast<std::uint32_t>(wanted.height())};
  xcb_configure_window(connection, window_,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                       values.data());
  xcb_flush(connection);
}

}  // namespace sondel
