#pragma once

#include <windows.h>
// After windows.h, which it builds on.
#include <objbase.h>

#include <memory>
#include <type_traits>

namespace sondel::win32 {

// Owners of system handles: each is released once, on every path, by the function that matches its kind.
struct MenuDestroyer {
  void operator()(HMENU menu) const { DestroyMenu(menu); }
};
struct GdiObjectDeleter {
  void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
struct MemoryDcDeleter {
  void operator()(HDC dc) const { DeleteDC(dc); }
};
struct ComReleaser {
  void operator()(IUnknown* object) const { object->Release(); }
};

using UniqueMenu = std::unique_ptr<std::remove_pointer_t<HMENU>, MenuDestroyer>;
using UniqueBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, GdiObjectDeleter>;
using UniqueFont = std::unique_ptr<std::remove_pointer_t<HFONT>, GdiObjectDeleter>;
using UniqueBrush = std::unique_ptr<std::remove_pointer_t<HBRUSH>, GdiObjectDeleter>;
// A memory device context, as CreateCompatibleDC makes it.
using UniqueMemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, MemoryDcDeleter>;
template <typename Interface>
using ComPtr = std::unique_ptr<Interface, ComReleaser>;

// Lends a ComPtr's slot to a function that hands out an interface through an out-parameter (Interface** or
// void**); the ComPtr owns what was handed out once the call's full expression ends.
template <typename Interface>
class ComOutParam {
 public:
  explicit ComOutParam(ComPtr<Interface>& owner) : owner_(owner) {}
  ~ComOutParam() { owner_.reset(filled_); }
  ComOutParam(const ComOutParam&) = delete;
  ComOutParam& operator=(const ComOutParam&) = delete;

  operator Interface**() { return &filled_; }
  operator void**() { return reinterpret_cast<void**>(&filled_); }

 private:
  ComPtr<Interface>& owner_;
  Interface* filled_ = nullptr;
};
template <typename Interface>
ComOutParam<Interface> OutParam(ComPtr<Interface>& owner) {
  return ComOutParam<Interface>(owner);
}

// A window's device context from GetDC, given back with ReleaseDC.
class WindowDc {
 public:
  explicit WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
  ~WindowDc() {
    if (dc_ != nullptr) ReleaseDC(window_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;

  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// The device context of one WM_PAINT, from BeginPaint to EndPaint.
class PaintDc {
 public:
  explicit PaintDc(HWND window) : window_(window), dc_(BeginPaint(window, &paint_)) {}
  ~PaintDc() { EndPaint(window_, &paint_); }
  PaintDc(const PaintDc&) = delete;
  PaintDc& operator=(const PaintDc&) = delete;

  HDC get() const { return dc_; }

 private:
  HWND window_;
  PAINTSTRUCT paint_{};
  HDC dc_;
};

// COM for this thread, apartment-threaded as the shell and WIC expect, for the owner's lifetime.
class ComApartment {
 public:
  ComApartment() : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ComApartment() {
    if (initialised_) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool initialised_;
};

// Selects a GDI object into a device context and puts the old one back.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {}
  ~SelectedObject() { SelectObject(dc_, old_); }
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

}  // namespace sondel::win32
