// A full-screen window of one colour (#ff8000), for the tests that look at what stays above such windows.
#include <QApplication>
#include <QPalette>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("full-screen-window"));
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, QColor(0xff, 0x80, 0x00));
  window.setPalette(palette);
  window.setAutoFillBackground(true);
  window.showFullScreen();
  return QApplication::exec();
}
