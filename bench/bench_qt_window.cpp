// The least a Qt Widgets program can show: one empty frameless window of the bar's size. The bar's start-up and
// memory are judged against it.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window(nullptr, Qt::FramelessWindowHint);
  window.resize(212, 36);
  window.show();
  return QApplication::exec();
}
