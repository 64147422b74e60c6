#include "frontend/win32/form1_window.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cwctype>

#include "capture/refresh.h"
#include "frontend/win32/one_bar.h"
#include "frontend/win32/picture_bitmap.h"
#include "frontend/win32/resource_ids.h"
#include "handlers/form1_handlers.h"
#include "system/win32_text.h"

namespace sondel::win32 {
namespace {

constexpr DWORD kForm1Style = WS_POPUP | WS_BORDER | WS_CLIPCHILDREN;
constexpr DWORD kForm1ExStyle = WS_EX_TOOLWINDOW;

COLORREF ToColorRef(Rgb colour) { return RGB(colour.red, colour.green, colour.blue); }

std::optional<ControlId> ControlOfWindowId(UINT id) {
  if (id < static_cast<UINT>(kFirstControlId) || id - kFirstControlId >= kControls.size()) return std::nullopt;
  return IdOf(id - kFirstControlId);
}

COLORREF TextColourOf(const Control& control) {
  return control.text_colour ? ToColorRef(*control.text_colour) : GetSysColor(COLOR_BTNTEXT);
}

Form1Window* FromWindow(HWND window) {
  return reinterpret_cast<Form1Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void RegisterClasses(HINSTANCE instance, WNDPROC form_proc, WNDPROC picture_proc) {
  WNDCLASSEXW form{};
  if (!GetClassInfoExW(instance, kForm1ClassName, &form)) {
    form.cbSize = sizeof(form);
    form.lpfnWndProc = form_proc;
    form.hInstance = instance;
    form.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_SONDEL), IMAGE_ICON, 32, 32, 0));
    form.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_SONDEL), IMAGE_ICON, 16, 16, 0));
    form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    form.lpszClassName = kForm1ClassName;
    RegisterClassExW(&form);
  }
  WNDCLASSEXW picture{};
  if (!GetClassInfoExW(instance, kPicture1ClassName, &picture)) {
    picture.cbSize = sizeof(picture);
    picture.lpfnWndProc = picture_proc;
    picture.hInstance = instance;
    picture.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    picture.lpszClassName = kPicture1ClassName;
    RegisterClassExW(&picture);
  }
}

// The height of a text's ink in the font selected into a device context: from the top of its highest glyph to the
// foot of its lowest. A font without outlines gives its cell instead.
int InkHeight(HDC dc, const std::wstring& text, const TEXTMETRICW& metrics) {
  constexpr MAT2 kIdentity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  LONG top = LONG_MIN;
  LONG bottom = LONG_MAX;
  for (const wchar_t letter : text) {
    if (iswspace(letter)) continue;
    GLYPHMETRICS glyph{};
    if (GetGlyphOutlineW(dc, letter, GGO_METRICS, &glyph, 0, nullptr, &kIdentity) == GDI_ERROR) return metrics.tmHeight;
    top = std::max(top, glyph.gmptGlyphOrigin.y);
    bottom = std::min(bottom, glyph.gmptGlyphOrigin.y - static_cast<LONG>(glyph.gmBlackBoxY));
  }
  return top > bottom ? static_cast<int>(top - bottom) : 0;
}

// A text's extent in a font at a size in pixels (its em height, as lfHeight gives it when negative).
TextExtent MeasureText(HDC dc, LOGFONTW font, int pixels, std::string_view text) {
  font.lfHeight = -pixels;
  const UniqueFont sized(CreateFontIndirectW(&font));
  const SelectedObject selected(dc, sized.get());
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  const std::wstring wide = Utf8ToWide(text);
  SIZE extent{};
  GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &extent);
  return {extent.cx, metrics.tmHeight, InkHeight(dc, wide, metrics)};
}

// The em height of a font as the system describes it (lfHeight may give the cell height instead).
int EmPixels(HDC dc, const LOGFONTW& font) {
  const UniqueFont made(CreateFontIndirectW(&font));
  const SelectedObject selected(dc, made.get());
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  return metrics.tmHeight - metrics.tmInternalLeading;
}

}  // namespace

Form1Window::Form1Window(HINSTANCE instance, Form1& form, Win32Platform& platform) : platform_(platform), form_(form) {
  label1_ = Utf8ToWide(form_.Label1);
  PictureBitmap picture = BitmapOf(kBackgroundPicture);
  background_ = std::move(picture.bitmap);
  background_size_ = picture.size;

  RegisterClasses(instance, FormProc, PictureProc);
  // Hidden until Form_Load has run; WM_NCCREATE attaches this object to the window.
  CreateWindowExW(kForm1ExStyle, kForm1ClassName, L"", kForm1Style, 0, 0, 0, 0, nullptr, nullptr, instance, this);
  if (window_ == nullptr) return;
  dpi_ = static_cast<int>(GetDpiForWindow(window_));
  platform_.AttachWindow(this);
  LoadFont();
  FitOuterSize();
  BuildControls();
  LayOut();
  annotations_ = std::make_unique<AccessibleAnnotations>();
  annotations_->SetName(window_, Utf8ToWide(kApplicationTitle));
  annotations_->SetValue(control(ControlId::Picture1), label1_);
}

Form1Window::~Form1Window() {
  // First: no change report may be posted to a window that is going, and no annotation outlives its window.
  address_watch_.reset();
  annotations_.reset();
  platform_.AttachWindow(nullptr);
  if (window_ == nullptr) return;
  // Detached first: a window torn down with its owner is no end of the program, and posts no quit.
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  for (const HWND child : controls_)
    if (child != nullptr) SetWindowLongPtrW(child, GWLP_USERDATA, 0);
  DestroyWindow(window_);
}

void Form1Window::BuildControls() {
  const HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window_, GWLP_HINSTANCE));
  for (std::size_t index = 0; index < kControls.size(); ++index) {
    const Control& design = kControls[index];
    if (design.kind == ControlKind::kLabel) continue;
    const HWND parent = design.parent == ControlParent::kPicture1 ? control(ControlId::Picture1) : window_;
    const DWORD style = WS_CHILD | WS_VISIBLE | (design.tab_index >= 0 ? WS_TABSTOP : 0);
    // A window's text is the name that screen readers give it; a picture box draws its own nowhere.
    const std::wstring text = Utf8ToWide(design.accessible_name.empty() ? design.caption : design.accessible_name);
    const auto id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + index));
    controls_[index] = design.kind == ControlKind::kPictureBox
                           ? CreateWindowExW(WS_EX_CLIENTEDGE, kPicture1ClassName, text.c_str(), style, 0, 0, 0, 0,
                                             parent, id, instance, this)
                           : CreateWindowExW(0, L"BUTTON", text.c_str(), style | BS_OWNERDRAW, 0, 0, 0, 0, parent, id,
                                             instance, nullptr);
    if (design.face_colour) faces_[index].reset(CreateSolidBrush(ToColorRef(*design.face_colour)));
  }
  // The dialog manager moves the focus through the children in their stacking order: stacked in the tab order.
  for (const ControlId id : kTabOrder)
    SetWindowPos(control(id), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void Form1Window::LayOut() {
  for (std::size_t index = 0; index < kControls.size(); ++index) {
    if (controls_[index] == nullptr) continue;
    const PixelRect rect = ControlPixelRect(kControls[index], dpi_);
    SetWindowPos(controls_[index], nullptr, rect.left, rect.top, rect.width, rect.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

int Form1Window::BorderPixels() const {
  RECT frame{};
  AdjustWindowRectExForDpi(&frame, kForm1Style, FALSE, kForm1ExStyle, static_cast<UINT>(dpi_));
  return frame.right;
}

PixelSize Form1Window::OuterSize() const { return FormOuterSize(dpi_, BorderPixels(), outer_height_twips_); }

void Form1Window::FitOuterSize() {
  const PixelSize outer = OuterSize();
  SetWindowPos(window_, nullptr, 0, 0, outer.width, outer.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form1Window::LoadFont() {
  // The message font as the system makes it for this DPI: it comes scaled already and is not scaled again.
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  LOGFONTW font{};
  if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, static_cast<UINT>(dpi_))) {
    font = metrics.lfMessageFont;
  } else {
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
  }
  const UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
  // The face that a name gives: the system may stand in a face made for the locale's script for a missing one.
  const auto is_latin = [&](std::string_view face) {
    LOGFONTW named = font;
    const std::wstring wide = Utf8ToWide(face);
    wcsncpy_s(named.lfFaceName, wide.c_str(), _TRUNCATE);
    const UniqueFont made(CreateFontIndirectW(&named));
    const SelectedObject selected(dc.get(), made.get());
    std::wstring probes;
    for (const char32_t letter : kCjkProbeLetters) probes += static_cast<wchar_t>(letter);
    std::array<WORD, kCjkProbeLetters.size()> glyphs{};
    GetGlyphIndicesW(dc.get(), probes.c_str(), static_cast<int>(probes.size()), glyphs.data(),
                     GGI_MARK_NONEXISTING_GLYPHS);
    return std::all_of(glyphs.begin(), glyphs.end(), [](WORD glyph) { return glyph == 0xFFFF; });
  };
  const std::wstring face = Utf8ToWide(CaptionFace(WideToUtf8(font.lfFaceName), is_latin));
  wcsncpy_s(font.lfFaceName, face.c_str(), _TRUNCATE);
  const int pixels = BarFontPixels(EmPixels(dc.get(), font), dpi_, [&](int size, std::string_view text) {
    return MeasureText(dc.get(), font, size, text);
  });
  font.lfHeight = -pixels;
  font_.reset(CreateFontIndirectW(&font));
}

void Form1Window::Show() {
  ShowWindow(window_, SW_SHOW);
  UpdateWindow(window_);
  SetFocus(control(kTabOrder.front()));
  WhenAskedToShow(window_, kShowMessage);
}

void Form1Window::StartTimer1(std::chrono::milliseconds first_tick) {
  timer1_first_tick_ = first_tick.count() != kTimer1IntervalMs;
  SetTimer(window_, kTimer1Id, static_cast<UINT>(first_tick.count()), nullptr);
}

void Form1Window::SubscribeAddressChanges() {
  if (!address_watch_) address_watch_ = std::make_unique<AddressWatch>(window_, kAddressChangedMessage);
}

void Form1Window::StartAddressWatch() {
  if (address_watch_) address_watch_->Start();
}

int Form1Window::Run() {
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (window_ != nullptr && IsDialogMessageW(window_, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

template <typename Handler>
void Form1Window::RunHandler(Handler handler) {
  // One handler at a time; nothing runs once the program is ending.
  if (handler_running_ || ending_) return;
  handler_running_ = true;
  handler(form_, platform_);
  handler_running_ = false;
}

void Form1Window::SetOuterHeight(int twips) {
  outer_height_twips_ = twips;
  FitOuterSize();
}

void Form1Window::SetTop(int twips) {
  place_top_twips_ = twips;
  MoveToPlace();
}

void Form1Window::SetLeft(int twips) {
  place_left_twips_ = twips;
  MoveToPlace();
}

void Form1Window::MoveToPlace() {
  // Screen coordinates count from the primary monitor's top-left corner, whichever monitor that is now.
  SetWindowPos(window_, nullptr, TwipsToPixels(place_left_twips_, dpi_), TwipsToPixels(place_top_twips_, dpi_), 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form1Window::ComeBack() {
  // Shown again, restored, at the top of its band (the topmost one, where SetTopmost put it) and at its corner; the
  // focus stays where the user has it.
  ShowWindow(window_, IsIconic(window_) ? SW_SHOWNOACTIVATE : SW_SHOWNA);
  SetWindowPos(window_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  MoveToPlace();
}

void Form1Window::SetAddressCaption(std::string_view caption) {
  label1_ = Utf8ToWide(caption);
  const HWND picture = control(ControlId::Picture1);
  if (annotations_) annotations_->SetValue(picture, label1_);
  if (picture != nullptr) InvalidateRect(picture, nullptr, FALSE);
}

void Form1Window::EndSoon() {
  ending_ = true;
  KillTimer(window_, kTimer1Id);
  ShowWindow(window_, SW_HIDE);
  PostMessageW(window_, kEndProgramMessage, 0, 0);
}

void Form1Window::StartSettleTimer(std::chrono::milliseconds delay) {
  SetTimer(window_, kSettleTimerId, static_cast<UINT>(delay.count()), nullptr);
}

void Form1Window::PaintPicture(HDC target) {
  RECT client{};
  GetClientRect(control(ControlId::Picture1), &client);
  const int width = client.right;
  const int height = client.bottom;
  if (width <= 0 || height <= 0) return;

  // Drawn off screen first, so that a new address does not flicker over the picture.
  const UniqueMemoryDc memory_dc(CreateCompatibleDC(target));
  HDC dc = memory_dc.get();
  UniqueBitmap canvas(CreateCompatibleBitmap(target, width, height));
  {
    SelectedObject on_canvas(dc, canvas.get());
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    if (background_) {
      // The picture at its own size (in 96-DPI pixels) from the inside top-left corner; the box cuts the rest.
      const UniqueMemoryDc picture_dc(CreateCompatibleDC(dc));
      HDC source = picture_dc.get();
      {
        SelectedObject picture(source, background_.get());
        const int shown_width = PicturePixelsToPixels(background_size_.cx, dpi_);
        const int shown_height = PicturePixelsToPixels(background_size_.cy, dpi_);
        SetStretchBltMode(dc, HALFTONE);
        StretchBlt(dc, 0, 0, shown_width, shown_height, source, 0, 0, background_size_.cx, background_size_.cy,
                   SRCCOPY);
      }
    }

    PaintLabels(dc, ControlParent::kPicture1);
    BitBlt(target, 0, 0, width, height, dc, 0, 0, SRCCOPY);
  }
}

void Form1Window::PaintLabels(HDC dc, ControlParent parent) {
  const SelectedObject font(dc, font_.get());
  SetBkMode(dc, TRANSPARENT);
  for (std::size_t index = 0; index < kControls.size(); ++index) {
    const Control& label = kControls[index];
    if (label.kind != ControlKind::kLabel || label.parent != parent) continue;
    const std::wstring text = IdOf(index) == ControlId::Label1 ? label1_ : Utf8ToWide(label.caption);
    const PixelRect rect = ControlPixelRect(label, dpi_);
    RECT box{rect.left, rect.top, rect.left + rect.width, rect.top + rect.height};
    SetTextColor(dc, TextColourOf(label));
    // One line, cut at the label's own box (and Label1's at Picture1's edge): the font was chosen so that the fixed
    // caption fits.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
  }
}

void Form1Window::DrawButton(const DRAWITEMSTRUCT& item) {
  const std::optional<ControlId> id = ControlOfWindowId(item.CtlID);
  if (!id) return;
  const Control& button = ControlOf(*id);
  const HBRUSH face = faces_[static_cast<std::size_t>(*id)].get();
  RECT rect = item.rcItem;
  HDC dc = item.hDC;
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  FillRect(dc, &rect, face != nullptr ? face : GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(dc, &rect, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);

  const std::wstring caption = Utf8ToWide(button.caption);
  RECT text = rect;
  if (pressed) OffsetRect(&text, 1, 1);
  const SelectedObject font(dc, font_.get());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, TextColourOf(button));
  DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &text,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  if ((item.itemState & ODS_FOCUS) != 0) {
    RECT focus = rect;
    InflateRect(&focus, -2, -2);
    DrawFocusRect(dc, &focus);
  }
}

LRESULT CALLBACK Form1Window::FormProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<Form1Window*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  Form1Window* self = FromWindow(window);
  if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  const LRESULT result = self->HandleForm(message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->window_ = nullptr;
  }
  return result;
}

LRESULT Form1Window::HandleForm(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND: {
      const UINT id = LOWORD(wparam);
      const int code = HIWORD(wparam);
      // An owner-drawn button reports a quick second click as a double click.
      if (code != BN_CLICKED && code != BN_DOUBLECLICKED) return 0;
      if (const std::optional<ControlId> clicked = ControlOfWindowId(id)) {
        RunHandler([control = *clicked](Form1& form, Platform& platform) { ClickControl(control, form, platform); });
      }
      return 0;
    }
    case WM_DRAWITEM:
      DrawButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
      return TRUE;
    case WM_PAINT: {
      const PaintDc paint(window_);
      PaintLabels(paint.get(), ControlParent::kForm);
      return 0;
    }
    case WM_TIMER:
      // Not through RunHandler: a tick comes while a box or the menu is open, and the core decides what it does.
      if (wparam == kTimer1Id && timer1_first_tick_) {
        // The first tick may come sooner than an interval; every later one an interval after the one before.
        timer1_first_tick_ = false;
        SetTimer(window_, kTimer1Id, kTimer1IntervalMs, nullptr);
      }
      if (wparam == kTimer1Id && !ending_) Timer1_Timer(form_, platform_);
      if (wparam == kSettleTimerId) {
        KillTimer(window_, kSettleTimerId);
        if (!ending_) AddressChangeSettled(form_, platform_);
      }
      return 0;
    case kAddressChangedMessage:
      if (!ending_) AddressChanged(form_, platform_);
      return 0;
    case WM_DISPLAYCHANGE:
      // Monitors were added, removed or rearranged: the bar goes back to the primary monitor's corner.
      MoveToPlace();
      return 0;
    case WM_DPICHANGED: {
      // Moved to a monitor of another DPI: every length and the font again from twips at the new DPI.
      dpi_ = HIWORD(wparam);
      LoadFont();
      const PixelSize outer = OuterSize();
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top, outer.width, outer.height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      LayOut();
      RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
      return 0;
    }
    case WM_CLOSE:
      // The bar ends only through "Esci" and the menu; Alt+F4 or a window manager's close request is ignored, as the
      // Linux bar ignores it.
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      // The session ends and the process with it once this returns: the report folder goes now, as on SIGTERM.
      if (wparam != FALSE) platform_.EndProgram(0);
      return 0;
    case kShowMessage:
      ComeBack();
      return 0;
    case kEndProgramMessage:
      DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      KillTimer(window_, kTimer1Id);
      PostQuitMessage(platform_.EndStatus().value_or(0));
      return 0;
    default:
      return DefWindowProcW(window_, message, wparam, lparam);
  }
}

LRESULT CALLBACK Form1Window::PictureProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(window, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
  }
  Form1Window* self = FromWindow(window);
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers every pixel
    case WM_PAINT: {
      const PaintDc paint(window);
      if (self != nullptr) self->PaintPicture(paint.get());
      return 0;
    }
    case WM_PRINTCLIENT:
      if (self != nullptr) self->PaintPicture(reinterpret_cast<HDC>(wparam));
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(window);
      return 0;
    case WM_COMMAND:
    case WM_DRAWITEM:
      // A control inside the picture box is the bar's like any other.
      return SendMessageW(GetParent(window), message, wparam, lparam);
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace sondel::win32
