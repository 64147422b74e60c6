// The least a Qt Widgets program can show: one empty frameless window of the bar's size, against which the bar's
// start-up and memory are judged. Built a second time with BENCH_WITH_LABEL, it also shows one line of text: what
// any window with text costs beyond that (the font database). Built a third time with BENCH_WITH_CONTROLS, it shows
// the bar's controls (a sunken frame with two labels, two buttons), each label sized to its text before the window
// is shown, as the bar sizes its font: the fair reference, which loads the same fonts the bar does.

#include <QApplication>
#include <QWidget>
#if defined(BENCH_WITH_LABEL) || defined(BENCH_WITH_CONTROLS)
#include <QLabel>
#endif
#ifdef BENCH_WITH_CONTROLS
#include <QFrame>
#include <QPushButton>
#endif

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window(nullptr, Qt::FramelessWindowHint);
  window.resize(212, 36);
#ifdef BENCH_WITH_LABEL
  QLabel label(QStringLiteral("Indirizzo IP: 0.0.0.0"), &window);
#endif
#ifdef BENCH_WITH_CONTROLS
  QFrame picture(&window);
  picture.setFrameStyle(QFrame::Panel | QFrame::Sunken);
  picture.setGeometry(0, 0, 161, 33);
  QLabel caption(QStringLiteral("Indirizzo IP:"), &picture);
  QLabel address(QStringLiteral("0.0.0.0"), &picture);
  caption.move(8, 8);
  address.move(72, 8);
  caption.adjustSize();
  address.adjustSize();
  QPushButton exit_button(QStringLiteral("Esci"), &window);
  QPushButton file_button(QStringLiteral("File"), &window);
  exit_button.setGeometry(162, 16, 49, 16);
  file_button.setGeometry(162, 2, 49, 15);
#endif
  window.show();
  return QApplication::exec();
}
