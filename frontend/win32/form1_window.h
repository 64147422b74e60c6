#pragma once

#include <windows.h>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/form1.h"
#include "app/scaling.h"
#include "frontend/win32/accessible_annotations.h"
#include "frontend/win32/address_watch.h"
#include "frontend/win32/handles.h"
#include "frontend/win32/win32_platform.h"

namespace sondel::win32 {

inline constexpr wchar_t kForm1ClassName[] = L"SondelForm1";
inline constexpr wchar_t kPicture1ClassName[] = L"SondelPicture1";

inline constexpr UINT_PTR kTimer1Id = 1;
// The one-shot timer that lets a burst of address changes settle before the refresh.
inline constexpr UINT_PTR kSettleTimerId = 2;
// A control window's id is this plus the control's place in the table: clear of IDOK and IDCANCEL, which the dialog
// manager sends for Enter and Esc.
inline constexpr int kFirstControlId = 100;
// Posted by EndProgram, so that the window goes once the running handler has returned.
inline constexpr UINT kEndProgramMessage = WM_APP + 1;
// Posted by the address watch, from the system's thread, for each address, interface or route change.
inline constexpr UINT kAddressChangedMessage = WM_APP + 2;
// Posted when a later start asks the bar to come back into sight.
inline constexpr UINT kShowMessage = WM_APP + 3;

// The bar's one window, built from the core's control table. It runs the core's handlers one at a time; its timers
// go to the core, which drops a refresh that falls due while a box or the menu is open and makes it up after.
class Form1Window {
 public:
  Form1Window(HINSTANCE instance, Form1& form, Win32Platform& platform);
  ~Form1Window();
  Form1Window(const Form1Window&) = delete;
  Form1Window& operator=(const Form1Window&) = delete;

  // Shows the window, painted, with the focus in Picture1.
  void Show();
  // Timer1's first tick after `first_tick`, each later one an interval after the one before.
  void StartTimer1(std::chrono::milliseconds first_tick);
  // The address watch subscribes now and starts reading once StartAddressWatch is called.
  void SubscribeAddressChanges();
  void StartAddressWatch();
  // The event loop; gives the status that the program ends with.
  int Run();

  HWND handle() const { return window_; }
  // The control's window; the labels have none, as their parent draws them.
  HWND control(ControlId id) const { return controls_[static_cast<std::size_t>(id)]; }
  Form1& form() { return form_; }
  // The DPI of the monitor that the window stands on, as WM_DPICHANGED last gave it.
  int dpi() const { return dpi_; }

  void SetOuterHeight(int twips);
  // The window's edges in twips from the primary monitor's top-left corner, where the bar goes back to when
  // monitors come, go or move.
  void SetTop(int twips);
  void SetLeft(int twips);
  void SetAddressCaption(std::string_view caption);
  void EndSoon();
  void StartSettleTimer(std::chrono::milliseconds delay);

 private:
  static LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK PictureProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleForm(UINT message, WPARAM wparam, LPARAM lparam);

  template <typename Handler>
  void RunHandler(Handler handler);
  void BuildControls();
  void LayOut();
  int BorderPixels() const;
  PixelSize OuterSize() const;
  void FitOuterSize();
  void MoveToPlace();
  void ComeBack();
  void PaintPicture(HDC dc);
  void PaintLabels(HDC dc, ControlParent parent);
  void DrawButton(const DRAWITEMSTRUCT& item);
  void LoadFont();

  Win32Platform& platform_;
  Form1& form_;
  HWND window_ = nullptr;
  int dpi_ = USER_DEFAULT_SCREEN_DPI;
  // The window of each control, in the table's order.
  std::array<HWND, kControls.size()> controls_{};
  // The face of each control that has a colour of its own.
  std::array<UniqueBrush, kControls.size()> faces_;
  // The outer height that start-up sets; until then the bar has its designed client height.
  std::optional<int> outer_height_twips_;
  std::wstring label1_;
  UniqueBitmap background_;
  SIZE background_size_{};
  UniqueFont font_;
  std::unique_ptr<AddressWatch> address_watch_;
  int place_left_twips_ = 0;
  int place_top_twips_ = 0;
  std::unique_ptr<AccessibleAnnotations> annotations_;
  bool handler_running_ = false;
  bool timer1_first_tick_ = false;
  bool ending_ = false;
};

}  // namespace sondel::win32
