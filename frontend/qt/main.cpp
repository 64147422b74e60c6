#include <xcb/xcb.h>

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "app/form1.h"
#include "frontend/qt/accessibility_bus.h"
#include "frontend/qt/command_line.h"
#include "frontend/qt/form1_window.h"
#include "frontend/qt/one_bar.h"
#include "frontend/qt/qt_platform.h"
#include "frontend/qt/qt_text.h"
#include "frontend/qt/signal_exit.h"
#include "frontend/qt/wayland_layer_shell.h"
#include "frontend/qt/wayland_one_bar.h"
#include "handlers/start_up.h"
#include "system/report_folder.h"

namespace {

constexpr int kNoDisplayStatus = 1;

bool native_wayland = false;

void SayDisplayUnreachable() {
  const char* display = std::getenv(native_wayland ? "WAYLAND_DISPLAY" : "DISPLAY");
  std::fprintf(stderr, "sondel: cannot open the %s display \"%s\".\n", native_wayland ? "Wayland" : "X",
               display != nullptr ? display : "");
}

// The bar's own layer surface where the session is Wayland and its compositor offers layer shell; XWayland
// everywhere else, and wherever QT_QPA_PLATFORM asks for xcb. Chosen once: a bar does not change platform.
bool ChooseNativeWayland() {
  const QByteArray asked = qgetenv("QT_QPA_PLATFORM");
  if (!asked.isEmpty() && !asked.startsWith("wayland")) return false;
  if (qgetenv("WAYLAND_DISPLAY").isEmpty()) return false;
  return sondel::CompositorOffersLayerShell();
}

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
  if (!reachable) SayDisplayUnreachable();
  return reachable;
}

// A display that was reachable a moment ago can refuse Qt's own connection (a server still busy with a client that
// was just killed): Qt then ends by abort(). The bar's own message and status instead.
QtMessageHandler qt_messages = nullptr;
void EndWhenQtCannotStart(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    SayDisplayUnreachable();
    std::_Exit(kNoDisplayStatus);
  }
  if (qt_messages != nullptr) qt_messages(type, context, message);
}

// The bar's start on this desktop, in the steps that the core's StartUp puts in order.
class QtStartUp final : public sondel::StartUpSteps {
 public:
  QtStartUp(sondel::Form1& form, sondel::QtPlatform& platform) : form_(form), platform_(platform) {}

  bool ClaimDesktop() override { return native_wayland ? sondel::ClaimWaylandDisplay() : sondel::ClaimDesktop(); }
  void SayOnStandardError(std::string_view line) override {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  }
  bool MakeReportFolder() override { return platform_.MakeReportFolder(); }

  bool BuildWindow() override {
    sondel::StartAccessibilityBridge();
    // The boxes' standard buttons follow the desktop's language.
    if (translations_.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      QApplication::installTranslator(&translations_);
    }
    signal_exit_.emplace([this](int status) { platform_.EndProgram(status); });
    if (!native_wayland) sondel::KeepDesktopClaim([this] { platform_.EndProgram(0); });
    window_.emplace(form_, platform_);
    return true;
  }

  void SubscribeAddressChanges() override { window_->SubscribeAddressChanges(); }
  void Show() override { window_->show(); }
  void StartTimer1(std::chrono::milliseconds first_tick) override { window_->StartTimer1(first_tick); }
  // The window is mapped and painted once the event loop runs; what waits comes after that.
  void OnceShown(std::function<void()> later) override { QTimer::singleShot(0, &*window_, std::move(later)); }
  void StartAddressWatch() override { window_->StartAddressWatch(); }
  void RemoveAbandonedReportFolders() override { sondel::ReportFolder::RemoveAbandoned(); }

  void SetWindowIcon() override {
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(sondel::StoredImage(sondel::kIcon32)));
    icon.addPixmap(QPixmap::fromImage(sondel::StoredImage(sondel::kIcon16)));
    QApplication::setWindowIcon(icon);
  }

  std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }

 private:
  sondel::Form1& form_;
  sondel::QtPlatform& platform_;
  QTranslator translations_;
  std::optional<sondel::SignalExit> signal_exit_;
  std::optional<sondel::Form1Window> window_;
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  if (const std::optional<int> status = sondel::AnswerCommandLine(arguments)) return *status;

  // Without layer shell only X11 lets a client keep its window above the others, and the bar runs through
  // XWayland. A desktop's own choice of platform is overridden: on any other the bar could not start.
  native_wayland = ChooseNativeWayland();
  qputenv("QT_QPA_PLATFORM", native_wayland ? "wayland" : "xcb");
  if (!native_wayland && !XServerReachable()) return kNoDisplayStatus;

  QApplication::setApplicationName(sondel::ToQString(sondel::kApplicationTitle));
  // Qt scales by a whole factor only; the bar itself turns twips into pixels at the rest of the desktop's DPI, as the
  // Windows bar does, so a DPI that is not a multiple of 96 puts each control on the same pixels on both.
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Floor);
  // Qt gets the program's name alone: its own options (-display, -platform, ...) are ignored, as the help says, and
  // can't send the bar to a display that was never checked or to a platform without windows.
  int qt_argc = 1;
  qt_messages = qInstallMessageHandler(EndWhenQtCannotStart);
  std::optional<sondel::NoSessionBusAutolaunch> no_autolaunch(std::in_place);
  QApplication application(qt_argc, argv);
  no_autolaunch.reset();
  qInstallMessageHandler(qt_messages);
  // The bar is a tool window, which does not keep an application alive: closing a box must not end the program.
  QApplication::setQuitOnLastWindowClosed(false);

  sondel::QtPlatform platform;
  sondel::Form1 form;
  QtStartUp steps(form, platform);
  // A signal that came while the start-up's box was open decides the status, as EndProgram's first call does.
  if (const std::optional<int> status = sondel::StartUp(form, platform, steps))
    return platform.EndStatus().value_or(*status);
  // Returning from main (never std::exit) destroys the application normally, which hands the clipboard to a
  // clipboard manager where one runs and removes the report folder.
  return QApplication::exec();
}
