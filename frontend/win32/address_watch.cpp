// winsock2.h first: the IP Helper's headers need it before anything brings in windows.h.
#include <winsock2.h>
#include <ws2ipdef.h>
//
#include <iphlpapi.h>

#include "frontend/win32/address_watch.h"
#include "platform/win32/late_bound.h"

namespace sondel::win32 {
namespace {

// Bound at run time from the system folder: linking them would let an iphlpapi.dll beside the program be loaded.
LateBound<decltype(::NotifyIpInterfaceChange)> notify_interface("iphlpapi.dll", "NotifyIpInterfaceChange");
LateBound<decltype(::NotifyUnicastIpAddressChange)> notify_address("iphlpapi.dll", "NotifyUnicastIpAddressChange");
LateBound<decltype(::NotifyRouteChange2)> notify_route("iphlpapi.dll", "NotifyRouteChange2");
LateBound<decltype(::CancelMibChangeNotify2)> cancel_notify("iphlpapi.dll", "CancelMibChangeNotify2");

void WINAPI InterfaceChanged(void* self, MIB_IPINTERFACE_ROW*, MIB_NOTIFICATION_TYPE) { AddressWatch::Post(self); }
void WINAPI AddressChanged(void* self, MIB_UNICASTIPADDRESS_ROW*, MIB_NOTIFICATION_TYPE) { AddressWatch::Post(self); }
void WINAPI RouteChanged(void* self, MIB_IPFORWARD_ROW2*, MIB_NOTIFICATION_TYPE) { AddressWatch::Post(self); }

}  // namespace

AddressWatch::AddressWatch(HWND window, UINT message) : window_(window), message_(message) {
  // IPv4 only, like the address the bar shows; no initial report, as start-up has just captured.
  if (auto* notify = notify_interface.Get()) notify(AF_INET, InterfaceChanged, this, FALSE, &notifications_[0]);
  if (auto* notify = notify_address.Get()) notify(AF_INET, AddressChanged, this, FALSE, &notifications_[1]);
  if (auto* notify = notify_route.Get()) notify(AF_INET, RouteChanged, this, FALSE, &notifications_[2]);
}

AddressWatch::~AddressWatch() {
  // The cancel waits for callbacks under way, so none runs on this object once it is gone.
  auto* cancel = cancel_notify.Get();
  for (HANDLE notification : notifications_) {
    if (notification != nullptr && cancel != nullptr) cancel(notification);
  }
}

void AddressWatch::Post(void* self) {
  const auto* watch = static_cast<const AddressWatch*>(self);
  PostMessageW(watch->window_, watch->message_, 0, 0);
}

}  // namespace sondel::win32
