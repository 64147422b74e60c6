#pragma once

#include <QFont>
#include <QPixmap>
#include <QPoint>
#include <QWidget>
#include <chrono>

#include "app/form1.h"

class QFrame;
class QLabel;
class QPushButton;
class QScreen;
class QTimer;

namespace sondel {

class AddressWatch;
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
  void StartSettleTimer(std::chrono::milliseconds delay);

  static constexpr int kBorderPixels = 1;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool nativeEvent(const QByteArray& type, void* message, qintptr* result) override;

 private:
  void BuildControls();
  void OnTimer1();
  void WatchScreen(QScreen* screen);
  void MoveToPlace();
  void MoveToPlaceSoon();
  void KeepOnAllDesktopsAgain();

  Form1& form_;
  QtPlatform& platform_;
  // The screen's logical DPI: twips become pixels at it, and Qt maps those to device pixels by a whole factor.
  int dpi_;
  QWidget* picture1_ = nullptr;
  QLabel* label1_ = nullptr;
  QTimer* timer1_ = nullptr;
  QTimer* settle_timer_ = nullptr;
  AddressWatch* address_watch_ = nullptr;
  QPoint place_;  // pixels from the primary monitor's top-left corner
  bool on_all_desktops_ = false;
};

// The bar's font at a DPI: the application's default font at the size that BarFontPixels chooses for it.
QFont BarFont(int dpi);

}  // namespace sondel
