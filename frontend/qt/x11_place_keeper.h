#pragma once

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class QTimer;

namespace sondel {

// The top-left corner of the primary monitor on the root, in the X server's pixels, as RandR 1.5 lists the monitors
// now (the first one where none is primary); the root's corner where the server lists none.
QPoint PrimaryMonitorCorner();

// Keeps a managed top-level window at its place and size on X11. Whenever the window manager, another program or
// the user moves or resizes it, or the work area or the monitors change, it reads where the window really is on the
// root and asks for the wanted rectangle again. Events come in bursts, so one check follows a short quiet spell; a
// window manager that answers a request with the same refused rectangle again is left its way until something else
// changes, so the two never loop.
class PlaceKeeper : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT

 public:
  // `wanted` gives the rectangle in the X server's pixels on the root window.
  PlaceKeeper(QObject* parent, std::function<QRect()> wanted);
  ~PlaceKeeper() override;

  // Starts watching `window` (its native window must exist).
  void Watch(xcb_window_t window);
  // Checks the place after the quiet spell.
  void CheckSoon();

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 private:
  void Check();

  std::function<QRect()> wanted_;
  xcb_window_t window_ = XCB_WINDOW_NONE;
  xcb_atom_t work_area_ = XCB_ATOM_NONE;
  // RandR's first event number: a changed screen or monitor layout moves the primary monitor's corner.
  std::uint8_t randr_events_ = 0;
  QTimer* quiet_ = nullptr;
  // The rectangle the window had when the last request went out; seen again, the window manager insists on it.
  std::optional<QRect> asked_from_;
  std::optional<QRect> refused_;
};

}  // namespace sondel
