// The real bar window in process on a private X server, with the stand-in tool as its winipcfg: ticks of its own
// Timer1, the menu's rows chosen and its boxes answered from inside their modal loops, as a user would.
#include "frontend/qt/form1_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/form1.h"
#include "app/scaling.h"
#include "frontend/qt/qt_platform.h"
#include "gtest/gtest.h"
#include "handlers/form1_handlers.h"
#include "resources/stored_pictures.h"
#include "system/report_folder.h"
#include "tests/support/temp_folder.h"

namespace sondel {
namespace {

// A box or the menu shows within this, even on a loaded machine.
constexpr int kShowLimitMs = 10000;

// Acts once, from inside its modal loop, on the first window that `find` gives within the bound; a window that
// never comes fails the test, and whatever modal window is open then is closed so that the test goes on.
class WhenShown {
 public:
  using Find = std::function<QWidget*()>;
  using Act = std::function<void(QWidget*)>;

  WhenShown(Find find, Act act) : find_(std::move(find)), act_(std::move(act)) {
    clock_.start();
    poll_.setInterval(10);
    QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
    poll_.start();
  }

  bool seen() const { return seen_; }

 private:
  void Poll() {
    if (QWidget* shown = find_(); shown != nullptr && shown->isVisible()) {
      poll_.stop();
      seen_ = true;
      act_(shown);
    } else if (clock_.elapsed() > kShowLimitMs) {
      poll_.stop();
      ADD_FAILURE() << "the awaited window did not show";
      if (QWidget* open = QApplication::activePopupWidget()) open->close();
      if (QWidget* open = QApplication::activeModalWidget()) open->close();
    }
  }

  Find find_;
  Act act_;
  QTimer poll_;
  QElapsedTimer clock_;
  bool seen_ = false;
};

QWidget* OpenMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
QWidget* OpenMessageBox() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

// Chooses a row of the open menu by its caption, from the keyboard.
void Choose(QWidget* menu, const char* caption) {
  auto* popup = static_cast<QMenu*>(menu);
  for (QAction* action : popup->actions()) {
    if (action->text() == QLatin1String(caption)) popup->setActiveAction(action);
  }
  QTest::keyClick(popup, Qt::Key_Return);
}

class Form1WindowTest : public testing::Test {
 protected:
  Form1WindowTest() {
    qputenv("SONDEL_FAKE_LOG", QFile::encodeName(log_));
    qputenv("SONDEL_FAKE_ADDRESS", "203.0.113.9");
  }
  ~Form1WindowTest() override {
    qunsetenv("SONDEL_FAKE_LOG");
    qunsetenv("SONDEL_FAKE_ADDRESS");
    qunsetenv("SONDEL_FAKE_FIRST_RUN_SECONDS");
  }

  // Form_Load as the program runs it, then the window shown. A start-up that failed would hold the test in its
  // message box: the box is closed, and what it said fails the test.
  void Load() {
    {
      const WhenShown failure(OpenMessageBox, [](QWidget* box) {
        ADD_FAILURE() << "the start-up showed " << static_cast<QMessageBox*>(box)->text().toStdString();
        box->close();
      });
      Form_Load(form_, platform_);
    }
    ASSERT_FALSE(platform_.EndStatus()) << "the start-up failed";
    window_.show();
  }

  // The report names that the tool was started with, in order.
  std::vector<std::string> Starts() const {
    std::vector<std::string> names;
    QFile file(log_);
    if (!file.open(QIODevice::ReadOnly)) return names;
    for (const QByteArray& line : file.readAll().split('\n')) {
      if (!line.isEmpty()) names.push_back(line.mid(line.lastIndexOf('/') + 1).toStdString());
    }
    return names;
  }

  // A timer of the window runs out now, as when its time has come.
  void Fire(const char* timer) {
    auto* found = window_.findChild<QTimer*>(QLatin1String(timer));
    ASSERT_NE(found, nullptr) << timer;
    QMetaObject::invokeMethod(found, "timeout");
  }

  QString Shown() const { return window_.findChild<QLabel*>(QStringLiteral("Label1"))->text(); }
  void ClickFile() { window_.findChild<QPushButton*>(QStringLiteral("Command2"))->click(); }

  test_support::TempFolder logs_;
  QString log_ = QString::fromStdString((logs_.path() / "starts.txt").string());
  QtPlatform platform_{ReportFolder::Make()};
  Form1 form_;
  Form1Window window_{form_, platform_};
};

// What the X server shows inside Picture1, read back from the screen once the window has been painted.
QImage PictureOnScreen(QWidget& window) {
  auto* picture = window.findChild<QFrame*>(QStringLiteral("Picture1"));
  const QRect inside = picture->contentsRect().translated(picture->mapTo(&window, QPoint(0, 0)));
  QTest::qWait(200);
  return window.screen()
      ->grabWindow(window.winId(), inside.x(), inside.y(), inside.width(), inside.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

TEST_F(Form1WindowTest, ThePictureOnScreenIsTheStoredPixelsRowForRowWhereNoLabelStands) {
  Load();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  const int dpi = qRound(window_.screen()->logicalDotsPerInch());
  ASSERT_EQ(dpi, 96) << "the picture is shown at its own size only at 96 DPI";
  const QImage shown = PictureOnScreen(window_);
  ASSERT_FALSE(shown.isNull());
  const StoredPixels& stored = kBackgroundPicture;
  ASSERT_GE(stored.width, shown.width());
  ASSERT_GE(stored.height, shown.height());
  const Control& label = ControlOf(ControlId::Label2);
  const int label_top = TwipsToPixels(label.top, dpi);
  const int label_bottom = TwipsToPixels(label.top + label.height, dpi);
  int compared = 0;
  for (int y = 0; y < shown.height(); ++y) {
    if (y >= label_top && y < label_bottom) continue;
    for (int x = 0; x < shown.width(); ++x) {
      const std::uint8_t* pixel = &stored.pixels[static_cast<std::size_t>((y * stored.width + x) * stored.channels)];
      ASSERT_EQ(shown.pixel(x, y), qRgb(pixel[0], pixel[1], pixel[2])) << x << "," << y;
      ++compared;
    }
  }
  EXPECT_GT(compared, shown.width() * 10);
}

TEST_F(Form1WindowTest, AStartUpWhoseToolTakesSecondsShowsTheBar) {
  qputenv("SONDEL_FAKE_FIRST_RUN_SECONDS", "8");
  Load();
  EXPECT_EQ(Starts(), std::vector<std::string>{"~info.tmp"});
  EXPECT_EQ(Shown(), QStringLiteral("203.0.113.9"));
  EXPECT_TRUE(window_.isVisible());
}

TEST_F(Form1WindowTest, ATickCapturesIntoTheRefreshReportAndShowsTheNewAddress) {
  Load();
  qputenv("SONDEL_FAKE_ADDRESS", "198.51.100.20");
  Fire("Timer1");
  EXPECT_EQ(Starts(), (std::vector<std::string>{"~info.tmp", "info.txt"}));
  EXPECT_EQ(Shown(), QStringLiteral("198.51.100.20"));
}

// After a slow start-up the first tick comes sooner than an interval, or at once; every later one an interval after
// the one before, never at the first one's delay again.
TEST_F(Form1WindowTest, Timer1sFirstTickComesAtItsOwnDelayAndTheNextOnesAnIntervalApart) {
  Load();
  auto* timer1 = window_.findChild<QTimer*>(QStringLiteral("Timer1"));
  ASSERT_NE(timer1, nullptr);
  for (const int first_tick : {0, 8000}) {
    window_.StartTimer1(std::chrono::milliseconds(first_tick));
    EXPECT_TRUE(timer1->isActive());
    EXPECT_EQ(timer1->interval(), first_tick);
    Fire("Timer1");
    EXPECT_TRUE(timer1->isActive());
    EXPECT_EQ(timer1->interval(), kTimer1IntervalMs);
  }
}

TEST_F(Form1WindowTest, TicksWhileTheMenuIsOpenAreMadeUpByOneRefreshAfterTheChosenRow) {
  Load();
  std::vector<std::string> starts_in_menu;
  const WhenShown menu(OpenMenu, [&](QWidget* open) {
    qputenv("SONDEL_FAKE_ADDRESS", "198.51.100.20");
    Fire("Timer1");
    Fire("Timer1");
    starts_in_menu = Starts();
    Choose(open, "&Copia");
  });
  ClickFile();
  ASSERT_TRUE(menu.seen());
  EXPECT_EQ(starts_in_menu, std::vector<std::string>{"~info.tmp"});
  // The copy took what the bar showed when it was chosen; the refresh came after it, once.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Indirizzo IP: 203.0.113.9 by Sondel"));
  EXPECT_EQ(Starts(), (std::vector<std::string>{"~info.tmp", "info.txt"}));
  EXPECT_EQ(Shown(), QStringLiteral("198.51.100.20"));
}

TEST_F(Form1WindowTest, WhatFellDueWhileTheAboutBoxWasOpenIsMadeUpOnceWhenItCloses) {
  Load();
  const WhenShown menu(OpenMenu, [](QWidget* open) { Choose(open, "Informazioni Su"); });
  QString title;
  std::vector<std::string> starts_in_box;
  const WhenShown box(OpenMessageBox, [&](QWidget* open) {
    title = open->windowTitle();
    qputenv("SONDEL_FAKE_ADDRESS", "198.51.100.20");
    Fire("Timer1");
    Fire("SettleTimer");
    starts_in_box = Starts();
    static_cast<QMessageBox*>(open)->button(QMessageBox::Ok)->click();
  });
  ClickFile();
  ASSERT_TRUE(box.seen());
  EXPECT_EQ(title, QStringLiteral("Informazioni su Sondel"));
  EXPECT_EQ(starts_in_box, std::vector<std::string>{"~info.tmp"});
  EXPECT_EQ(Starts(), (std::vector<std::string>{"~info.tmp", "info.txt"}));
  EXPECT_EQ(Shown(), QStringLiteral("198.51.100.20"));

  // Nothing fell due while the next menu was open: it closes with no refresh.
  const WhenShown dismissed(OpenMenu, [](QWidget* open) { QTest::keyClick(open, Qt::Key_Escape); });
  ClickFile();
  ASSERT_TRUE(dismissed.seen());
  EXPECT_EQ(Starts().size(), 2u);
}

}  // namespace
}  // namespace sondel

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication application(argc, argv);
  // The bar is a tool window, which does not keep an application alive, as in the program.
  QApplication::setQuitOnLastWindowClosed(false);
  return RUN_ALL_TESTS();
}
