#include "frontend/win32/ip_helper_reports.h"

namespace sondel::win32 {
namespace {

ReportedFamily FamilyOf(ADDRESS_FAMILY family) {
  return family == AF_INET ? ReportedFamily::kIpv4 : ReportedFamily::kOther;
}

// Windows keeps no local table; its counterpart is the multicast and limited broadcast routes that it gives every
// interface, which lead nowhere else.
bool EveryInterfacesOwn(const IP_ADDRESS_PREFIX& destination) {
  if (destination.Prefix.si_family != AF_INET) return false;
  const auto& bytes = destination.Prefix.Ipv4.sin_addr.S_un.S_un_b;
  const bool multicast = (bytes.s_b1 & 0xF0) == 0xE0 && destination.PrefixLength >= 4;
  const bool broadcast = bytes.s_b1 == 0xFF && bytes.s_b2 == 0xFF && bytes.s_b3 == 0xFF && bytes.s_b4 == 0xFF &&
                         destination.PrefixLength == 32;
  return multicast || broadcast;
}

}  // namespace

bool CanChangeAddress(const MIB_UNICASTIPADDRESS_ROW& row, ChangeFilter& filter) {
  return filter.CanChangeAddress(
      AddressReport{FamilyOf(row.Address.si_family), static_cast<int>(row.InterfaceIndex), false});
}

bool CanChangeAddress(const MIB_IPFORWARD_ROW2& row, ChangeFilter& filter) {
  return filter.CanChangeAddress(
      RouteReport{FamilyOf(row.DestinationPrefix.Prefix.si_family), EveryInterfacesOwn(row.DestinationPrefix)});
}

bool CanChangeAddress(const MIB_IPINTERFACE_ROW& row, MIB_NOTIFICATION_TYPE type, ChangeFilter& filter) {
  // Windows tells only whether an interface is connected: its state of being on and of having a carrier at once.
  const bool connected = row.Connected != FALSE;
  return filter.CanChangeAddress(
      LinkReport{static_cast<int>(row.InterfaceIndex), connected, connected, type == MibDeleteInstance});
}

}  // namespace sondel::win32
