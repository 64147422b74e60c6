// Modulo1 on X11 against a real X server with a real window manager: the topmost state through EWMH and the
// hand-off to xdg-open.
#include "platform/modulo1.h"

#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "system/xcb_reply.h"
#include "tests/support/temp_folder.h"

namespace sondel {
namespace {

constexpr int kWaitMs = 5000;

bool WaitFor(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > kWaitMs) return false;
    QCoreApplication::processEvents();
    QThread::msleep(20);
  }
  return true;
}

// The private desktop that scripts/with-desktop starts for the test program (Xvfb with openbox), and one
// QApplication on it for every test.
class DesktopEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && *display != '\0') << "no DISPLAY: run the test through scripts/with-desktop";
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    static int argc = 1;
    static char name[] = "qt_modulo1_tests";
    static char* argv[] = {name, nullptr};
    application_ = std::make_unique<QApplication>(argc, argv);
    ASSERT_TRUE(WaitFor([] { return WindowManagerRuns(); })) << "openbox did not take the screen";
    ASSERT_TRUE(WindowManagerMapsWindows()) << "openbox maps no window";
  }

  void TearDown() override { application_.reset(); }

  static xcb_connection_t* Connection() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
  }

  static xcb_atom_t Atom(const std::string& name) {
    const sondel::XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        Connection(), xcb_intern_atom(Connection(), 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
        nullptr));
    return reply ? reply->atom : 0;
  }

  static std::vector<xcb_atom_t> AtomsOf(xcb_window_t window, const std::string& property) {
    const sondel::XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        Connection(), xcb_get_property(Connection(), 0, window, Atom(property), XCB_ATOM_ANY, 0, 64), nullptr));
    std::vector<xcb_atom_t> atoms;
    if (reply && reply->format == 32) {
      const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
      atoms.assign(values, values + xcb_get_property_value_length(reply.get()) / 4);
    }
    return atoms;
  }

 private:
  static bool WindowManagerRuns() {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(Connection())).data->root;
    return !AtomsOf(root, "_NET_SUPPORTING_WM_CHECK").empty();
  }

  // openbox names itself on the root window before it handles map requests; a request that comes in between is
  // lost, so a probe window is shown again until it appears.
  static bool WindowManagerMapsWindows();

  std::unique_ptr<QApplication> application_;
};

// What the window's _NET_WM_STATE says about the two states SetTopmost looks after.
struct TopmostStates {
  bool above;
  bool skip_taskbar;
  bool operator==(const TopmostStates&) const = default;
};

TopmostStates StatesOf(WId window) {
  const std::vector<xcb_atom_t> states =
      DesktopEnvironment::AtomsOf(static_cast<xcb_window_t>(window), "_NET_WM_STATE");
  const auto has = [&](const char* name) {
    return std::find(states.begin(), states.end(), DesktopEnvironment::Atom(name)) != states.end();
  };
  return {has("_NET_WM_STATE_ABOVE"), has("_NET_WM_STATE_SKIP_TASKBAR")};
}

bool Viewable(WId window) {
  xcb_connection_t* connection = DesktopEnvironment::Connection();
  const sondel::XcbReply<xcb_get_window_attributes_reply_t> reply(xcb_get_window_attributes_reply(
      connection, xcb_get_window_attributes(connection, static_cast<xcb_window_t>(window)), nullptr));
  return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool DesktopEnvironment::WindowManagerMapsWindows() {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < kWaitMs) {
    QWidget probe;
    probe.setFixedSize(10, 10);
    probe.show();
    for (int tries = 0; tries < 25; ++tries) {
      QCoreApplication::processEvents();
      if (Viewable(probe.winId())) return true;
      QThread::msleep(20);
    }
  }
  return false;
}

std::unique_ptr<QWidget> BarLikeWindow() {
  auto window = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint);
  window->setFixedSize(120, 30);
  window->winId();
  return window;
}

TEST(SetTopmost, AnUnmappedWindowIsShownAboveTheOthersAndOutOfTheTaskbar) {
  const auto window = BarLikeWindow();
  EXPECT_EQ(SetTopmost(static_cast<std::uint32_t>(window->winId()), kTrue), kTrue);
  EXPECT_EQ(StatesOf(window->winId()), (TopmostStates{true, true}));

  window->show();
  // The window manager owns the property once the window is mapped; it must have taken both states.
  ASSERT_TRUE(WaitFor([&] { return Viewable(window->winId()); }));
  EXPECT_TRUE(WaitFor([&] { return StatesOf(window->winId()) == TopmostStates{true, true}; }));
}

TEST(SetTopmost, AMappedWindowLeavesAndRejoinsTheTopmostGroupAndStaysOutOfTheTaskbar) {
  const auto window = BarLikeWindow();
  window->show();
  ASSERT_TRUE(WaitFor([&] { return Viewable(window->winId()); }));
  const auto handle = static_cast<std::uint32_t>(window->winId());

  struct Step {
    Flag16 flag;
    TopmostStates expected;
  };
  // Any nonzero flag means topmost, as -1 does.
  for (const Step& step : {Step{kTrue, {true, true}}, Step{0, {false, true}}, Step{7, {true, true}},
                           Step{0, {false, true}}, Step{1, {true, true}}}) {
    SCOPED_TRACE(step.flag);
    EXPECT_EQ(SetTopmost(handle, step.flag), kTrue);
    EXPECT_TRUE(WaitFor([&] { return StatesOf(window->winId()) == step.expected; }));
  }
}

TEST(SetTopmost, AnUnmappedWindowGivenFalseIsNotTopmost) {
  const auto window = BarLikeWindow();
  EXPECT_EQ(SetTopmost(static_cast<std::uint32_t>(window->winId()), kFalse), kTrue);
  EXPECT_EQ(StatesOf(window->winId()), (TopmostStates{false, true}));
}

TEST(SetTopmost, AWindowThatDoesNotExistIsRefused) {
  // Resource ids below the server's base belong to no client window here.
  EXPECT_EQ(SetTopmost(0x1, kTrue), kFalse);
}

// Restores an environment variable at the end of a test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(ShellOpen, HandsTheTargetToTheOpenerAsOneArgumentUnchanged) {
  const test_support::TempFolder folder{"sondel-qt-test"};
  const std::filesystem::path record = folder.path() / "argv";
  const std::filesystem::path opener = folder.path() / "xdg-open";
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" << record.string() << ".part'\nmv '"
                        << record.string() << ".part' '" << record.string() << "'\n";
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  const ScopedEnv path("PATH", folder.path().string() + ":/usr/bin:/bin");

  const std::string target = "mailto: a b@example.org?cc=x; $(touch pwned) ?subject=IP 198.51.100.7 by Sondel";
  EXPECT_EQ(ShellOpen(target), 33);
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(record); }));
  EXPECT_EQ(ReadWhole(record), "1|" + target + "|");
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "pwned"));
}

TEST(ShellOpen, GivesTwoWhenNoOpenerCanBeStarted) {
  const test_support::TempFolder folder{"sondel-qt-test"};
  const ScopedEnv path("PATH", folder.path().string());
  EXPECT_EQ(ShellOpen("mailto:x@example.org?subject=IP  by Sondel"), 2);
}

}  // namespace
}  // namespace sondel

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new sondel::DesktopEnvironment);
  return RUN_ALL_TESTS();
}
