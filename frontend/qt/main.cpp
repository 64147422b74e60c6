#include <xcb/xcb.h>

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "app/form1.h"
#include "frontend/qt/command_line.h"
#include "frontend/qt/form1_window.h"
#include "frontend/qt/one_bar.h"
#include "frontend/qt/qt_platform.h"
#include "frontend/qt/qt_text.h"
#include "frontend/qt/signal_exit.h"
#include "handlers/form1_handlers.h"
#include "platform/posix/report_folder.h"

namespace {

constexpr int kNoDisplayStatus = 1;

// Qt aborts when it can't reach the X server; say clearly what is missing instead and end with an error status.
bool XServerReachable() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    std::fputs("sondel: no X display: DISPLAY is not set. Start the bar inside a graphical session.\n", stderr);
    return false;
  }
  int screen = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screen);
  // A screen number the server does not have (":0.5") connects, and Qt would abort on it.
  const bool reachable = xcb_connection_has_error(connection) == 0 && screen >= 0 &&
                         screen < xcb_setup_roots_length(xcb_get_setup(connection));
  xcb_disconnect(connection);
  if (!reachable) std::fprintf(stderr, "sondel: cannot open the X display \"%s\".\n", display);
  return reachable;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  if (const std::optional<int> status = sondel::AnswerCommandLine(arguments)) return *status;

  // Only X11 lets a client keep its window above the others; under Wayland the bar runs through XWayland. A
  // desktop's own choice of platform (often "wayland" there) is overridden: on any other the bar could not start.
  qputenv("QT_QPA_PLATFORM", "xcb");
  if (!XServerReachable()) return kNoDisplayStatus;

  QApplication::setApplicationName(sondel::ToQString(sondel::kApplicationTitle));
  // Qt scales by a whole factor only; the bar itself turns twips into pixels at the rest of the desktop's DPI, as the
  // Windows bar does, so a DPI that is not a multiple of 96 puts each control on the same pixels on both.
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Floor);
  // Qt gets the program's name alone: its own options (-display, -platform, ...) are ignored, as the help says, and
  // can't send the bar to a display that was never checked or to a platform without windows.
  int qt_argc = 1;
  QApplication application(qt_argc, argv);
  // The bar is a tool window, which does not keep an application alive: closing a box must not end the program.
  QApplication::setQuitOnLastWindowClosed(false);
  // Started again (by hand, or at log-in as well): the bar that runs already is the one; this start shows nothing.
  if (!sondel::ClaimDesktop()) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(sondel::kAlreadyRunningText.size()),
                 sondel::kAlreadyRunningText.data());
    return 0;
  }
  // The boxes' standard buttons follow the desktop's language.
  QTranslator qt_translations;
  if (qt_translations.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&qt_translations);
  }

  sondel::QtPlatform platform(sondel::ReportFolder::Make());
  const sondel::SignalExit signal_exit([&platform](int status) { platform.EndProgram(status); });
  sondel::KeepDesktopClaim([&platform] { platform.EndProgram(0); });

  sondel::Form1 form;
  sondel::Form1Window window(form, platform);
  sondel::Form_Load(form, platform);
  if (const std::optional<int> status = platform.EndStatus()) return *status;
  window.show();
  // What no one needs to see first waits until the window is on its way: the icon (the bar has no taskbar entry),
  // and the folders that killed bars could not remove, which whichever bar starts next removes.
  QTimer::singleShot(0, [] {
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(sondel::StoredPicture(QStringLiteral(":/sondel-32.png"), "png")));
    icon.addPixmap(QPixmap::fromImage(sondel::StoredPicture(QStringLiteral(":/sondel-16.png"), "png")));
    QApplication::setWindowIcon(icon);
    sondel::ReportFolder::RemoveAbandoned();
  });
  // Returning from main (never std::exit) destroys the application normally, which hands the clipboard to a
  // clipboard manager where one runs and removes the report folder.
  return QApplication::exec();
}
