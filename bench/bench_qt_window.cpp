// The least a Qt Widgets program can show: one empty frameless window of the bar's size, against which the bar's
// start-up and memory are judged. Built a second time with BENCH_WITH_LABEL, it also shows one line of text: what
// any window with text costs beyond that (the font database), so a reader can tell the bar's cost from Qt's.

#include <QApplication>
#include <QWidget>
#ifdef BENCH_WITH_LABEL
#include <QLabel>
#endif

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window(nullptr, Qt::FramelessWindowHint);
  window.resize(212, 36);
#ifdef BENCH_WITH_LABEL
  QLabel label(QStringLiteral("Indirizzo IP: 0.0.0.0"), &window);
#endif
  window.show();
  return QApplication::exec();
}
