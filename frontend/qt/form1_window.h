#pragma once

#include <QFont>
#include <QPixmap>
#include <QWidget>

#include "app/form1.h"

class QFrame;
class QLabel;
class QPushButton;
class QTimer;

namespace sondel {

class QtPlatform;

// The bar: a frameless top-level window built from kControls, with a one-pixel border of its own around the client
// area. Its X window exists from construction on (so start-up can name it while hidden) and is not in the taskbar.
class Form1Window : public QWidget {
  Q_OBJECT

 public:
  Form1Window(Form1& form, QtPlatform& platform);

  void SetOuterHeight(int twips);
  void SetTop(int twips);
  void SetLeft(int twips);
  void SetAddressCaption(const QString& caption);

  static constexpr int kBorderPixels = 1;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void OnTimer1();

  Form1& form_;
  QtPlatform& platform_;
  // The screen's logical DPI: twips become pixels at it, and Qt maps those to device pixels by a whole factor.
  int dpi_;
  QLabel* label1_ = nullptr;
  QTimer* timer1_ = nullptr;
};

// The bar's font at a DPI: the application's default font at the size that BarFontPixels chooses for it.
QFont BarFont(int dpi);

}  // namespace sondel
