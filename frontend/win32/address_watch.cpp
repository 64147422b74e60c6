#include "frontend/win32/address_watch.h"

#include "frontend/win32/ip_helper_reports.h"
#include "system/late_bound.h"

namespace sondel::win32 {
namespace {

// Bound at run time from the system folder: linking them would let an iphlpapi.dll beside the program be loaded.
LateBound<decltype(::NotifyIpInterfaceChange)> notify_interface("iphlpapi.dll", "NotifyIpInterfaceChange");
LateBound<decltype(::NotifyUnicastIpAddressChange)> notify_address("iphlpapi.dll", "NotifyUnicastIpAddressChange");
LateBound<decltype(::NotifyRouteChange2)> notify_route("iphlpapi.dll", "NotifyRouteChange2");
LateBound<decltype(::CancelMibChangeNotify2)> cancel_notify("iphlpapi.dll", "CancelMibChangeNotify2");
LateBound<decltype(::GetIpInterfaceEntry)> get_interface("iphlpapi.dll", "GetIpInterfaceEntry");
LateBound<decltype(::GetUnicastIpAddressTable)> get_addresses("iphlpapi.dll", "GetUnicastIpAddressTable");
LateBound<decltype(::FreeMibTable)> free_table("iphlpapi.dll", "FreeMibTable");

void WINAPI InterfaceChanged(void* self, MIB_IPINTERFACE_ROW* keys, MIB_NOTIFICATION_TYPE type) {
  if (keys == nullptr) return;
  // The notification names the interface; its state is asked for. One that can't be found any more is gone.
  MIB_IPINTERFACE_ROW row = *keys;
  auto* get = get_interface.Get();
  if (type != MibDeleteInstance && (get == nullptr || get(&row) != NO_ERROR)) type = MibDeleteInstance;
  AddressWatch::Consider(self, [&](ChangeFilter& filter) { return CanChangeAddress(row, type, filter); });
}

void WINAPI AddressChanged(void* self, MIB_UNICASTIPADDRESS_ROW* row, MIB_NOTIFICATION_TYPE) {
  if (row == nullptr) return;
  AddressWatch::Consider(self, [&](ChangeFilter& filter) { return CanChangeAddress(*row, filter); });
}

void WINAPI RouteChanged(void* self, MIB_IPFORWARD_ROW2* row, MIB_NOTIFICATION_TYPE) {
  if (row == nullptr) return;
  AddressWatch::Consider(self, [&](ChangeFilter& filter) { return CanChangeAddress(*row, filter); });
}

}  // namespace

AddressWatch::AddressWatch(HWND window, UINT message) : window_(window), message_(message) {
  // IPv4 only, like the address the bar shows; no initial report, as start-up captures next. Subscribed before
  // that capture: a change while the tool runs is posted and waits in the queue until the bar shows.
  if (auto* notify = notify_interface.Get()) notify(AF_INET, InterfaceChanged, this, FALSE, &notifications_[0]);
  if (auto* notify = notify_address.Get()) notify(AF_INET, AddressChanged, this, FALSE, &notifications_[1]);
  if (auto* notify = notify_route.Get()) notify(AF_INET, RouteChanged, this, FALSE, &notifications_[2]);
}

void AddressWatch::Start() {
  // The filter learns the interfaces that hold an address under the lock, so a report that comes meanwhile waits
  // for it.
  AcquireSRWLockExclusive(&lock_);
  MIB_UNICASTIPADDRESS_TABLE* table = nullptr;
  auto* get = get_addresses.Get();
  auto* free = free_table.Get();
  if (get != nullptr && free != nullptr && get(AF_INET, &table) == NO_ERROR) {
    for (ULONG i = 0; i < table->NumEntries; ++i) CanChangeAddress(table->Table[i], filter_);
    free(table);
  }
  ReleaseSRWLockExclusive(&lock_);
}

AddressWatch::~AddressWatch() {
  // The cancel waits for callbacks under way, so none runs on this object once it is gone.
  auto* cancel = cancel_notify.Get();
  for (HANDLE notification : notifications_) {
    if (notification != nullptr && cancel != nullptr) cancel(notification);
  }
}

}  // namespace sondel::win32
