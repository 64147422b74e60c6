#pragma once

#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

#include "app/form1.h"
#include "resources/stored_pictures.h"

class QScreen;
class QTimer;

namespace sondel {

class AddressWatch;
class PlaceKeeper;
class QtPlatform;

// The bar: a frameless top-level window built from kControls, with a one-pixel border of its own around the client
// area. Its X window exists from construction on (so start-up can name it while hidden) and is not in the taskbar.
class Form1Window : public QWidget {
  Q_OBJECT

 public:
  Form1Window(Form1& form, QtPlatform& platform);

  void SetOuterHeight(int twips);
  // The window's edges in twips from the primary monitor's top-left corner, where the bar stays when monitors come,
  // go or move.
  void SetTop(int twips);
  void SetLeft(int twips);
  void SetAddressCaption(const QString& caption);
  QWidget* control(ControlId id) const { return controls_[static_cast<std::size_t>(id)]; }
  void StartSettleTimer(std::chrono::milliseconds delay);
  // Timer1's first tick after `first_tick`, each later one an interval after the one before.
  void StartTimer1(std::chrono::milliseconds first_tick);
  // The address watch subscribes now and starts reading once StartAddressWatch is called.
  void SubscribeAddressChanges();
  void StartAddressWatch();

  static constexpr int kBorderPixels = 1;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool nativeEvent(const QByteArray& type, void* message, qintptr* result) override;

 private:
  void BuildControls();
  void FitOuterSize();
  void WatchScreen(QScreen* screen);
  void MoveToPlace();
  void MoveToPlaceSoon();
  void KeepOnAllDesktopsAgain();
  void AcceptFocus();
  // The window's place and size in the X server's pixels: the primary monitor's corner, place_ from it, and the
  // fixed size.
  QRect WantedNativeRect() const;

  Form1& form_;
  QtPlatform& platform_;
  // The screen's logical DPI: twips become pixels at it, and Qt maps those to device pixels by a whole factor.
  int dpi_;
  // The widget of each control, in the table's order.
  std::array<QWidget*, kControls.size()> controls_{};
  // Where Picture1's children live: inside its frame, so they are cut at its inside edges.
  QWidget* picture1_inside_ = nullptr;
  // The outer height that start-up sets; until then the bar has its designed client height.
  std::optional<int> outer_height_twips_;
  QTimer* timer1_ = nullptr;
  QTimer* settle_timer_ = nullptr;
  AddressWatch* address_watch_ = nullptr;
  PlaceKeeper* place_keeper_ = nullptr;
  QPoint place_;  // pixels from the primary monitor's top-left corner
  bool asked_all_desktops_ = false;
  bool accepts_focus_ = false;
  std::uint32_t desktop_atom_ = 0;   // _NET_WM_DESKTOP
  std::uint32_t wm_state_atom_ = 0;  // WM_STATE
};

// A picture decoded when the program was built, as an image over its pixels: nothing is decoded at run time, and no
// image plugin is loaded.
QImage StoredImage(const StoredPixels& stored);

// The bar's font at a DPI: the application's default font in the face that CaptionFace chooses, at the size that
// BarFontPixels chooses for it.
QFont BarFont(int dpi);

}  // namespace sondel
