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
#include <vector>

class QTimer;

namespace sondel {

// The top-left corner of the primary monitor on the root, in the X server's pixels, as RandR 1.5 lists the monitors
// now (the first one where none is primary); the root's corner where the server lists none.
QPoint PrimaryMonitorCorner();

// Keeps a managed top-level window at its place and size, and in sight, on X11. Whenever the window manager,
// another program or the user moves or resizes it, or the work area or the monitors change, it reads where the
// window really is on the root and asks for the wanted rectangle again. Events come in bursts, so one check follows
// a short quiet spell; a request that leaves the window where it was (a window manager's rule, or one busy with the
// user's drag) is made again only after a wait that doubles each time, so the two never loop.
// Some window managers hide every ordinary window while the desktop is shown (openbox unmaps it, mutter iconifies
// it) but keep docks: a window hidden so is withdrawn and mapped again as a dock, with the states it had, which
// those window managers also give the keyboard to when clicked. Others (kwin gives no focus to docks) never hide it,
// and it stays what it was.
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
  // Brings the window back into sight wherever it was hidden (unmapped by a tool or a rule, minimized, below others,
  // taken off the workspace), with the states it had, and to its place.
  void BringBack();

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 private:
  void Check();
  void CheckPlace(xcb_connection_t* connection);
  // Listens to the window manager's frame around the window, as a tool may move it.
  void WatchFrame(xcb_connection_t* connection);
  // Moves the window manager's frame so that the window inside it is at `wanted`; false without a frame.
  bool MoveFrame(xcb_connection_t* connection, const QRect& real, const QRect& wanted);
  // Withdraws a window that the desktop being shown has hidden; MapAsDock brings it back once it is withdrawn.
  void CheckSight(xcb_connection_t* connection);
  void MapAsDock();
  void CheckAttention(xcb_connection_t* connection);
  // The window's states to keep when the window manager lets it go: all but those of the moment.
  std::vector<xcb_atom_t> StatesToKeep(xcb_connection_t* connection);
  void RememberManagedStates(xcb_connection_t* connection);

  std::function<QRect()> wanted_;
  xcb_window_t window_ = XCB_WINDOW_NONE;
  xcb_atom_t work_area_ = XCB_ATOM_NONE;
  xcb_atom_t showing_desktop_ = XCB_ATOM_NONE;
  xcb_atom_t wm_state_ = XCB_ATOM_NONE;
  xcb_atom_t net_wm_state_ = XCB_ATOM_NONE;
  xcb_atom_t demands_attention_ = XCB_ATOM_NONE;
  // RandR's first event number: a changed screen or monitor layout moves the primary monitor's corner.
  std::uint8_t randr_events_ = 0;
  QTimer* quiet_ = nullptr;
  // The rectangle the window had when the last request went out; seen again, the window manager insists on it.
  std::optional<QRect> asked_from_;
  std::optional<QRect> refused_;
  bool frame_asked_ = false;
  xcb_window_t frame_ = XCB_WINDOW_NONE;
  QTimer* retry_ = nullptr;
  std::chrono::milliseconds retry_delay_{1000};
  enum class Sight { kAsCreated, kWithdrawing, kDock };
  Sight sight_ = Sight::kAsCreated;
  // What the window had when it was withdrawn, given back to it before it is mapped again.
  std::vector<xcb_atom_t> states_;
  // The states it had when last seen managed, for a window that a tool or a rule withdrew.
  std::vector<xcb_atom_t> managed_states_;
  std::optional<std::uint32_t> desktop_;
  QTimer* withdrawn_ = nullptr;
};

}  // namespace sondel
