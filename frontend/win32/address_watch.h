#pragma once

#include <windows.h>

#include <array>

namespace sondel::win32 {

// Posts `message` to `window` whenever the system reports an interface, address or route change (the IP Helper's
// change notifications, whose callbacks come on a thread of the system's). Where they can't be had it posts
// nothing, and the bar's own tick still refreshes.
class AddressWatch {
 public:
  AddressWatch(HWND window, UINT message);
  ~AddressWatch();
  AddressWatch(const AddressWatch&) = delete;
  AddressWatch& operator=(const AddressWatch&) = delete;

  // What every change callback does, given the watch as its context.
  static void Post(void* self);

 private:
  HWND window_;
  UINT message_;
  std::array<HANDLE, 3> notifications_{};
};

}  // namespace sondel::win32
