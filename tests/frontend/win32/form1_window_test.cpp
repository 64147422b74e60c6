#include "frontend/win32/form1_window.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/form1.h"
#include "frontend/win32/handles.h"
#include "frontend/win32/win32_platform.h"
#include "handlers/start_up.h"
#include "resources/stored_pictures.h"
#include "support.h"
#include "system/win32_text.h"

namespace sondel::win32 {
namespace {

using test_support::DialogDriver;
using test_support::PathToUtf8;
using test_support::PressButton;
using test_support::PumpUntil;
using test_support::SeenDialog;
using test_support::TempFolder;
using test_support::TestProgramFolder;
using test_support::Utf8ToPath;

// The sixth line of a report that the real tool writes now, from character 32: what the bar must show.
std::string AddressFromTheRealTool() {
  TempFolder folder;
  const std::filesystem::path report = folder.path() / L"report.txt";
  Win32Platform runner(TestProgramFolder() / kToolFileName, folder.path());
  const std::string tool = runner.ToolProgram();
  if (!runner.RunProgram({tool, "/Batch", PathToUtf8(report)}, WindowState::kShowMinimized, std::chrono::seconds(20)))
    return "(the tool did not run)";
  std::istringstream lines(test_support::ReadFile(report));
  std::string line;
  for (int read = 0; read < 6; ++read) std::getline(lines, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line.size() >= 32 ? line.substr(31, 100) : std::string();
}

// The window's part of the program's start, through the core's StartUp; the desktop's claim, the report folder and
// the sweep are the program's and stay out of these tests.
class WindowStartUp final : public StartUpSteps {
 public:
  explicit WindowStartUp(Form1Window& window) : window_(window) {}
  bool ClaimDesktop() override { return true; }
  void SayOnStandardError(std::string_view) override {}
  bool MakeReportFolder() override { return true; }
  bool BuildWindow() override { return window_.handle() != nullptr; }
  void SubscribeAddressChanges() override { window_.SubscribeAddressChanges(); }
  void Show() override { window_.Show(); }
  void StartTimer1(std::chrono::milliseconds first_tick) override { window_.StartTimer1(first_tick); }
  void OnceShown(std::function<void()> later) override { later(); }
  void StartAddressWatch() override { window_.StartAddressWatch(); }
  void RemoveAbandonedReportFolders() override {}
  void SetWindowIcon() override {}
  std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }

 private:
  Form1Window& window_;
};

std::optional<int> StartUpWindow(Form1Window& window, Platform& platform) {
  WindowStartUp steps(window);
  return StartUp(window.form(), platform, steps);
}

// Runs the event loop as the program does, with a bound: a loop still running after it gives -1000.
int RunBounded(Form1Window& window) {
  const UINT_PTR guard = SetTimer(nullptr, 0, 15000, [](HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(-1000); });
  const int status = window.Run();
  KillTimer(nullptr, guard);
  return status;
}

bool IsEmptyFolder(const std::filesystem::path& folder) {
  return std::filesystem::is_directory(folder) && std::filesystem::is_empty(folder);
}

// The bar's platform, patient with the tool. Under Wine on a loaded machine a start of the tool now and then takes
// seconds, near the bar's own limit, and the capture would fail with it; these tests check what the bar does with
// a tool that works. The limit itself is checked with a tool that hangs (process_runner_test).
class PatientPlatform final : public Win32Platform {
 public:
  using Win32Platform::Win32Platform;
  bool RunProgram(const std::vector<std::string>& command_line, WindowState state,
                  std::chrono::milliseconds limit) override {
    return Win32Platform::RunProgram(command_line, state, std::max<std::chrono::milliseconds>(limit, kToolLimit));
  }

 private:
  static constexpr std::chrono::seconds kToolLimit{30};
};

class Form1WindowTest : public testing::Test {
 protected:
  explicit Form1WindowTest(std::filesystem::path tool = TestProgramFolder() / kToolFileName)
      : platform(std::move(tool), reports.path()) {}

  // Form_Load as the program runs it. A failed start-up capture would hold the test for ever in its message box:
  // the box is closed, and what it said fails the test.
  void Load() {
    test_support::BoxCloser boxes;
    StartUpWindow(window, platform);
    for (const std::wstring& box : boxes.Closed()) ADD_FAILURE() << "the start-up showed " << WideToUtf8(box);
  }

  RECT ClientRectOf(HWND child) {
    RECT rect{};
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, window.handle(), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
  }

  TempFolder reports;
  PatientPlatform platform;
  Form1 form;
  Form1Window window{GetModuleHandleW(nullptr), form, platform};
};

TEST_F(Form1WindowTest, IsAThinTopmostBarWithoutTitleBarMenuOrTaskbarButtonAtTheTopLeftCorner) {
  Load();
  const HWND bar = window.handle();
  ASSERT_TRUE(IsWindowVisible(bar));

  const LONG style = GetWindowLongW(bar, GWL_STYLE);
  EXPECT_EQ(style & (WS_POPUP | WS_BORDER), WS_POPUP | WS_BORDER);
  for (const LONG absent : {WS_DLGFRAME, WS_SYSMENU, WS_THICKFRAME, WS_MINIMIZEBOX, WS_MAXIMIZEBOX})
    EXPECT_EQ(style & absent, 0) << std::hex << absent;
  const LONG ex_style = GetWindowLongW(bar, GWL_EXSTYLE);
  EXPECT_TRUE(ex_style & WS_EX_TOOLWINDOW);
  EXPECT_FALSE(ex_style & WS_EX_APPWINDOW);
  EXPECT_TRUE(ex_style & WS_EX_TOPMOST);
  EXPECT_EQ(GetWindowTextLengthW(bar), 0);
  EXPECT_EQ(GetMenu(bar), nullptr);
  EXPECT_NE(GetClassLongPtrW(bar, GCLP_HICON), 0u);

  const int dpi = static_cast<int>(GetDpiForWindow(bar));
  RECT outer{};
  GetWindowRect(bar, &outer);
  RECT client{};
  GetClientRect(bar, &client);
  EXPECT_EQ(outer.left, 0);
  EXPECT_EQ(outer.top, 0);
  EXPECT_EQ(outer.bottom - outer.top, TwipsToPixels(540, dpi));
  EXPECT_EQ(client.right, TwipsToPixels(3180, dpi));
}

// The name a screen reader reads for a window, through the system's accessibility objects.
std::wstring AccessibleName(HWND window) {
  ComPtr<IAccessible> object;
  if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible, OutParam(object))))
    return L"<no accessible object>";
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  if (FAILED(object->get_accName(self, &name)) || name == nullptr) return L"";
  std::wstring text(name);
  SysFreeString(name);
  return text;
}

TEST_F(Form1WindowTest, ScreenReadersFindPicture1AndTheButtonsByTheirNames) {
  Load();
  EXPECT_EQ(AccessibleName(window.control(ControlId::Picture1)), L"Indirizzo IP");
  EXPECT_EQ(AccessibleName(window.control(ControlId::Command1)), L"Esci");
  EXPECT_EQ(AccessibleName(window.control(ControlId::Command2)), L"File");
  EXPECT_EQ(GetWindowTextLengthW(window.handle()), 0) << "the bar's caption stays empty";
}

TEST_F(Form1WindowTest, GoesBackToThePrimaryMonitorsCornerWhenTheMonitorsChange) {
  StartUpWindow(window, platform);
  SetWindowPos(window.handle(), nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT outer{};
  GetWindowRect(window.handle(), &outer);
  ASSERT_EQ(outer.left, 300) << "the test could not move the bar away";
  // What the system sends every top-level window when monitors come, go or are rearranged.
  SendMessageW(window.handle(), WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768));
  GetWindowRect(window.handle(), &outer);
  EXPECT_EQ(outer.left, 0);
  EXPECT_EQ(outer.top, 0);
}

TEST_F(Form1WindowTest, StartsWithTheAddressOfTheRealToolAndItsReportDeleted) {
  const std::string expected = AddressFromTheRealTool();
  Load();
  EXPECT_EQ(window.form().Label1, expected);
  EXPECT_TRUE(IsEmptyFolder(reports.path()));
  EXPECT_EQ(GetFocus(), window.control(ControlId::Picture1));
}

TEST_F(Form1WindowTest, ControlsStandAtTheirTwipsInTheTabOrder) {
  Load();
  const int dpi = window.dpi();
  for (const ControlId id : {ControlId::Picture1, ControlId::Command1, ControlId::Command2}) {
    const Control& control = ControlOf(id);
    const RECT rect = ClientRectOf(window.control(id));
    EXPECT_EQ(rect.left, TwipsToPixels(control.left, dpi)) << control.name;
    EXPECT_EQ(rect.top, TwipsToPixels(control.top, dpi)) << control.name;
    EXPECT_EQ(rect.right - rect.left, TwipsToPixels(control.width, dpi)) << control.name;
    EXPECT_EQ(rect.bottom - rect.top, TwipsToPixels(control.height, dpi)) << control.name;
  }
  wchar_t caption[16] = {};
  GetWindowTextW(window.control(ControlId::Command1), caption, 16);
  EXPECT_STREQ(caption, L"Esci");
  GetWindowTextW(window.control(ControlId::Command2), caption, 16);
  EXPECT_STREQ(caption, L"File");

  const HWND picture = window.control(ControlId::Picture1);
  EXPECT_EQ(GetNextDlgTabItem(window.handle(), picture, FALSE), window.control(ControlId::Command1));
  EXPECT_EQ(GetNextDlgTabItem(window.handle(), window.control(ControlId::Command1), FALSE),
            window.control(ControlId::Command2));
  EXPECT_EQ(GetNextDlgTabItem(window.handle(), window.control(ControlId::Command2), FALSE), picture);
}

// A control's client area as it paints itself, away from whatever the screen holds at that place.
class Painted {
 public:
  explicit Painted(HWND control) {
    RECT client{};
    GetClientRect(control, &client);
    {
      const WindowDc screen(control);
      dc_.reset(CreateCompatibleDC(screen.get()));
      bitmap_.reset(CreateCompatibleBitmap(screen.get(), client.right, client.bottom));
    }
    old_ = SelectObject(dc_.get(), bitmap_.get());
    SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc_.get()), PRF_CLIENT | PRF_ERASEBKGND);
  }
  // The bitmap goes back out of the device context before either is deleted.
  ~Painted() { SelectObject(dc_.get(), old_); }
  Painted(const Painted&) = delete;
  Painted& operator=(const Painted&) = delete;
  COLORREF At(int x, int y) const { return GetPixel(dc_.get(), x, y); }

 private:
  UniqueMemoryDc dc_;
  UniqueBitmap bitmap_;
  HGDIOBJ old_ = nullptr;
};

TEST_F(Form1WindowTest, PaintsThePictureTheBlueAddressAndLightGreyButtonFaces) {
  Load();
  const HWND picture = window.control(ControlId::Picture1);
  const Painted painted(picture);

  // The stored pixels at their own size from the inside top-left corner, on every row where no label stands; no
  // imaging library decoded them.
  const int dpi = window.dpi();
  {
    ASSERT_EQ(dpi, 96) << "the picture is shown at its own size only at 96 DPI";
    const StoredPixels& stored = kBackgroundPicture;
    RECT inside{};
    GetClientRect(picture, &inside);
    ASSERT_GE(stored.width, inside.right);
    ASSERT_GE(stored.height, inside.bottom);
    const Control& label = ControlOf(ControlId::Label2);
    const int label_top = TwipsToPixels(label.top, dpi);
    const int label_bottom = TwipsToPixels(label.top + label.height, dpi);
    for (int y = 0; y < inside.bottom; ++y) {
      if (y >= label_top && y < label_bottom) continue;
      for (int x = 0; x < inside.right; ++x) {
        const std::uint8_t* pixel = &stored.pixels[static_cast<std::size_t>((y * stored.width + x) * stored.channels)];
        ASSERT_EQ(painted.At(x, y), RGB(pixel[0], pixel[1], pixel[2])) << x << "," << y;
      }
    }
    EXPECT_EQ(GetModuleHandleW(L"windowscodecs.dll"), nullptr);
  }

  const Control& label1 = ControlOf(ControlId::Label1);
  bool blue_seen = false;
  RECT inside{};
  GetClientRect(picture, &inside);
  for (int x = TwipsToPixels(label1.left, dpi); x < inside.right && !blue_seen; ++x)
    for (int y = TwipsToPixels(label1.top, dpi); y < TwipsToPixels(label1.top + label1.height, dpi); ++y) {
      const COLORREF colour = painted.At(x, y);
      if (GetBValue(colour) > 180 && GetRValue(colour) < 90 && GetGValue(colour) < 90) blue_seen = true;
    }
  EXPECT_TRUE(blue_seen);

  for (const ControlId id : {ControlId::Command1, ControlId::Command2})
    EXPECT_EQ(Painted(window.control(id)).At(4, 4), RGB(224, 224, 224)) << ControlOf(id).name;
}

bool IsDarkInk(COLORREF colour) {
  return GetRValue(colour) < 110 && GetGValue(colour) < 110 && GetBValue(colour) < 110;
}
bool IsBlueInk(COLORREF colour) {
  return GetBValue(colour) > 150 && GetRValue(colour) < 110 && GetGValue(colour) < 110;
}

// The smallest rectangle that holds every pixel of a kind within an area; empty without one.
RECT InkBounds(const Painted& painted, RECT area, bool (*ink)(COLORREF)) {
  RECT bounds{area.right, area.bottom, area.left, area.top};
  for (LONG y = area.top; y < area.bottom; ++y)
    for (LONG x = area.left; x < area.right; ++x) {
      if (!ink(painted.At(x, y))) continue;
      bounds = {std::min(bounds.left, x), std::min(bounds.top, y), std::max(bounds.right, x + 1),
                std::max(bounds.bottom, y + 1)};
    }
  return bounds;
}

// What a move to a monitor of another DPI sends; the system has already moved the window there.
void MoveToMonitorOfDpi(HWND window, int dpi) {
  RECT suggested{};
  GetWindowRect(window, &suggested);
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

TEST_F(Form1WindowTest, AtEveryDpiTheTextsStayApartWholeAndInsideTheirBoxes) {
  Load();
  // A long address: thirteen characters, all but three of them digits.
  window.SetAddressCaption("203.0.113.255");
  int label2_ink_at_96 = 0;
  for (const int dpi : {96, 120, 144, 192}) {
    SCOPED_TRACE(testing::Message() << dpi << " dpi");
    MoveToMonitorOfDpi(window.handle(), dpi);
    ASSERT_EQ(window.dpi(), dpi);
    RECT outer{};
    GetWindowRect(window.handle(), &outer);
    RECT client{};
    GetClientRect(window.handle(), &client);
    EXPECT_EQ(outer.bottom - outer.top, TwipsToPixels(540, dpi));
    EXPECT_EQ(client.right, TwipsToPixels(3180, dpi));
    const RECT command1 = ClientRectOf(window.control(ControlId::Command1));
    EXPECT_EQ(command1.left, TwipsToPixels(2430, dpi));
    EXPECT_EQ(command1.bottom - command1.top, TwipsToPixels(240, dpi));

    const HWND picture = window.control(ControlId::Picture1);
    RECT inside{};
    GetClientRect(picture, &inside);
    const Control& label2 = ControlOf(ControlId::Label2);
    const RECT rows{0, TwipsToPixels(label2.top, dpi), inside.right, TwipsToPixels(label2.top + label2.height, dpi)};
    const Painted painted(picture);
    const RECT caption = InkBounds(painted, rows, IsDarkInk);
    const RECT address = InkBounds(painted, rows, IsBlueInk);
    ASSERT_LT(caption.left, caption.right);
    ASSERT_LT(address.left, address.right);
    EXPECT_GE(caption.left, TwipsToPixels(label2.left, dpi));
    EXPECT_LE(caption.right, TwipsToPixels(label2.left + label2.width, dpi));
    EXPECT_GE(address.left - caption.right, 3) << "\"Indirizzo IP:\" runs into the address";
    EXPECT_LT(address.right, inside.right - 1) << "the address is cut at the picture's edge";
    // The font follows the DPI: the caption grows with it, not by twice the factor.
    if (dpi == 96) label2_ink_at_96 = caption.right - caption.left;
    EXPECT_GE(caption.right - caption.left, label2_ink_at_96 * dpi / 96 * 8 / 10);

    for (const ControlId id : {ControlId::Command1, ControlId::Command2}) {
      RECT face{};
      GetClientRect(window.control(id), &face);
      // Inside the button's 2 px frame.
      InflateRect(&face, -2, -2);
      const RECT ink = InkBounds(Painted(window.control(id)), face, IsDarkInk);
      ASSERT_LT(ink.left, ink.right) << ControlOf(id).caption;
      EXPECT_TRUE(ink.left > face.left && ink.top > face.top && ink.right < face.right && ink.bottom < face.bottom)
          << ControlOf(id).caption << " reaches its button's frame";
    }
  }
}

TEST_F(Form1WindowTest, EsciEndsTheProgramAndRemovesTheReportFolder) {
  Load();
  // A close request (Alt+F4) comes first and is no way out: the Esci click after it is what ends the program.
  PostMessageW(window.handle(), WM_CLOSE, 0, 0);
  PostMessageW(window.control(ControlId::Command1), BM_CLICK, 0, 0);
  EXPECT_EQ(RunBounded(window), 0);
  EXPECT_EQ(window.handle(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(reports.path()));
}

class MissingToolTest : public Form1WindowTest {
 protected:
  MissingToolTest() : Form1WindowTest(TestProgramFolder() / L"no-such-tool" / kToolFileName) {}
};

TEST_F(MissingToolTest, StartUpShowsOnlyTheFailureMessageAndEndsWithoutShowingTheWindow) {
  bool bar_seen = false;
  DialogDriver driver([&](HWND box) {
    bar_seen = IsWindowVisible(window.handle());
    PressButton(box, IDOK);
  });
  StartUpWindow(window, platform);
  const SeenDialog seen = driver.get();
  EXPECT_EQ(seen.title, L"Sondel");
  const std::vector<std::wstring> texts = seen.TextsOf(L"Static");
  EXPECT_NE(std::find(texts.begin(), texts.end(), L"Errore durante l'utilizzo di Sondel.\r\nContattare l'autore ! :-)"),
            texts.end());
  EXPECT_FALSE(bar_seen);
  EXPECT_FALSE(IsWindowVisible(window.handle()));
  EXPECT_EQ(RunBounded(window), kStartupFailureStatus);
  EXPECT_FALSE(std::filesystem::exists(reports.path()));
}

// The bar's own platform, with its own limits, and a tool whose first run takes 8 s.
TEST(SlowStartUpTest, AStartUpWhoseToolTakesSecondsShowsTheBar) {
  TempFolder reports;
  TempFolder logs;
  SetEnvironmentVariableW(L"SONDEL_PROBE_LOG", (logs.path() / L"starts.txt").c_str());
  SetEnvironmentVariableW(L"SONDEL_PROBE_FIRST_RUN_SECONDS", L"8");
  Win32Platform platform(TestProgramFolder() / L"probe_tool.exe", reports.path());
  Form1 form;
  Form1Window window(GetModuleHandleW(nullptr), form, platform);
  {
    test_support::BoxCloser boxes;
    StartUpWindow(window, platform);
    for (const std::wstring& box : boxes.Closed()) ADD_FAILURE() << "the start-up showed " << WideToUtf8(box);
  }
  SetEnvironmentVariableW(L"SONDEL_PROBE_FIRST_RUN_SECONDS", nullptr);
  SetEnvironmentVariableW(L"SONDEL_PROBE_LOG", nullptr);
  EXPECT_TRUE(IsWindowVisible(window.handle()));
  EXPECT_EQ(window.form().Label1, "203.0.113.9");
}

// With the probe as the tool, every start of it is written to a log.
class RefreshTest : public Form1WindowTest {
 protected:
  RefreshTest() : Form1WindowTest(TestProgramFolder() / L"probe_tool.exe") {
    SetEnvironmentVariableW(L"SONDEL_PROBE_LOG", log.c_str());
  }
  ~RefreshTest() override { SetEnvironmentVariableW(L"SONDEL_PROBE_LOG", nullptr); }

  std::vector<std::string> Starts() {
    std::vector<std::string> names;
    std::istringstream lines(test_support::ReadFile(log));
    for (std::string line; std::getline(lines, line);) names.push_back(Utf8ToPath(line).filename().string());
    return names;
  }
  void Tick() { SendMessageW(window.handle(), WM_TIMER, kTimer1Id, 0); }
  // What the system's change callbacks post. Wine 8 takes the registrations but never calls back, so the tests
  // post it themselves.
  void ReportChange() { PostMessageW(window.handle(), kAddressChangedMessage, 0, 0); }

  TempFolder log_folder;
  std::filesystem::path log = log_folder.path() / L"starts.txt";
  // The settle time (its length is the core's to check) and a start of the probe, which under Wine on a loaded
  // machine may take seconds.
  static constexpr std::chrono::seconds kRefreshLimit{10};
};

TEST_F(RefreshTest, ATickCapturesIntoTheRefreshReport) {
  Load();
  EXPECT_EQ(window.form().Label1, "203.0.113.9");
  Tick();
  EXPECT_EQ(Starts(), (std::vector<std::string>{"~info.tmp", "info.txt"}));
  EXPECT_TRUE(IsEmptyFolder(reports.path()));
}

TEST_F(RefreshTest, TicksWhileTheMenuIsOpenAreMadeUpByOneRefreshAfterTheChosenRowHasRun) {
  Load();
  // Opens the menu from "File", ticks twice while it is open, then picks "&Copia" from the keyboard.
  std::vector<std::string> starts_in_menu;
  DialogDriver driver(
      [&](HWND menu) {
        Tick();
        Tick();
        starts_in_menu = Starts();
        PostMessageW(menu, WM_KEYDOWN, 'C', 0);
      },
      L"#32768");
  SendMessageW(window.control(ControlId::Command2), BM_CLICK, 0, 0);
  driver.get();
  EXPECT_EQ(starts_in_menu, std::vector<std::string>{"~info.tmp"});
  EXPECT_EQ(Starts(), (std::vector<std::string>{"~info.tmp", "info.txt"}));

  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  const std::wstring held = data != nullptr ? static_cast<const wchar_t*>(GlobalLock(data)) : L"";
  if (data != nullptr) GlobalUnlock(data);
  CloseClipboard();
  EXPECT_EQ(held, L"Indirizzo IP: 203.0.113.9 by Sondel");
}

TEST_F(RefreshTest, ABurstOfChangeReportsGivesOneRefresh) {
  Load();
  for (int report = 0; report < 3; ++report) ReportChange();
  EXPECT_TRUE(PumpUntil([&] { return Starts().size() >= 2; }, kRefreshLimit));
  PumpUntil([] { return false; }, std::chrono::milliseconds(700));
  EXPECT_EQ(Starts(), (std::vector<std::string>{"~info.tmp", "info.txt"}));
  EXPECT_TRUE(IsEmptyFolder(reports.path()));
}

TEST_F(RefreshTest, AChangeWhileTheAboutBoxIsOpenIsMadeUpOnceWhenItCloses) {
  Load();
  // The last row, "Informazioni Su", from the keyboard; in its box a change is reported and its settle time runs
  // out, each sent so that it has been handled when the call returns.
  DialogDriver menu_driver(
      [](HWND menu) {
        PostMessageW(menu, WM_KEYDOWN, VK_UP, 0);
        PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
      },
      L"#32768");
  std::vector<std::string> starts_in_box;
  DialogDriver box_driver([&](HWND box) {
    SendMessageW(window.handle(), kAddressChangedMessage, 0, 0);
    SendMessageW(window.handle(), WM_TIMER, kSettleTimerId, 0);
    starts_in_box = Starts();
    PressButton(box, IDOK);
  });
  SendMessageW(window.control(ControlId::Command2), BM_CLICK, 0, 0);
  menu_driver.get();
  EXPECT_EQ(box_driver.get().title, L"Informazioni su Sondel");
  EXPECT_EQ(starts_in_box, std::vector<std::string>{"~info.tmp"});
  EXPECT_EQ(Starts(), (std::vector<std::string>{"~info.tmp", "info.txt"}));

  // Nothing fell due in the next menu: it closes with no refresh.
  DialogDriver dismiss([](HWND menu) { PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0); }, L"#32768");
  SendMessageW(window.control(ControlId::Command2), BM_CLICK, 0, 0);
  dismiss.get();
  EXPECT_EQ(Starts().size(), 2u);
}

}  // namespace
}  // namespace sondel::win32
