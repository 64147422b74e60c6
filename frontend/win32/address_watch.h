#pragma once

#include <windows.h>

#include <array>

#include "capture/change_filter.h"

namespace sondel::win32 {

// Posts `message` to `window` whenever the system reports a change that can change the shown address (the IP
// Helper's change notifications, whose callbacks come on threads of the system's; the core's filter decides which).
// Where they can't be had it posts nothing, and the bar's own tick still refreshes.
class AddressWatch {
 public:
  // Subscribes: the reports that come from now on are posted, judged by a filter that knows no interface yet.
  AddressWatch(HWND window, UINT message);
  ~AddressWatch();
  AddressWatch(const AddressWatch&) = delete;
  AddressWatch& operator=(const AddressWatch&) = delete;

  // Teaches the filter the interfaces that hold an address now.
  void Start();

  // What every change callback does, given the watch as its context: asks the filter, under the lock, and posts.
  template <typename Decide>
  static void Consider(void* self, Decide decide) {
    auto* watch = static_cast<AddressWatch*>(self);
    AcquireSRWLockExclusive(&watch->lock_);
    const bool changed = decide(watch->filter_);
    ReleaseSRWLockExclusive(&watch->lock_);
    if (changed) PostMessageW(watch->window_, watch->message_, 0, 0);
  }

 private:
  HWND window_;
  UINT message_;
  SRWLOCK lock_ = SRWLOCK_INIT;
  ChangeFilter filter_;
  std::array<HANDLE, 3> notifications_{};
};

}  // namespace sondel::win32
