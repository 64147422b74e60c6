// Windows adapter source: GetAdaptersAddresses for the adapters, the best route toward the internet for the
// primary address.

#include <winsock2.h>
#include <ws2tcpip.h>
// winsock2 first: iphlpapi needs its types.
#include <iphlpapi.h>

#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "system/late_bound.h"
#include "system/win32_text.h"
#include "winipcfg/system.h"

namespace winipcfg {
namespace {

// IP Helper is no Known DLL: linked statically, a file of its name beside the tool would be loaded in its place.
// Bound at run time from System32 instead; a missing route function reads as no route, a missing adapter list as
// a failure.
using sondel::win32::LateBound;
LateBound<decltype(::GetAdaptersAddresses)> get_adapters_addresses{"iphlpapi.dll", "GetAdaptersAddresses"};
LateBound<decltype(::GetBestRoute2)> get_best_route2{"iphlpapi.dll", "GetBestRoute2"};
LateBound<decltype(::GetBestInterfaceEx)> get_best_interface_ex{"iphlpapi.dll", "GetBestInterfaceEx"};

constexpr ULONG kFirstBufferSize = 16 * 1024;
constexpr int kBufferAttempts = 4;
constexpr ULONG kFlags =
    GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER | GAA_FLAG_INCLUDE_GATEWAYS;

std::uint32_t HostOrder(const sockaddr_in& address) { return ntohl(address.sin_addr.s_addr); }

// The list is returned in one block; it grows while adapters come and go between the two calls. Nothing when the
// system would not list them: IP Helper missing or failing, or still too small a block after a few tries. A
// system without any adapter is not a failure: it lists none.
std::optional<std::vector<unsigned char>> AdapterList() {
  auto* const GetAdaptersAddresses = get_adapters_addresses.Get();
  if (GetAdaptersAddresses == nullptr) return std::nullopt;
  std::vector<unsigned char> buffer(kFirstBufferSize);
  for (int attempt = 0; attempt < kBufferAttempts; ++attempt) {
    ULONG size = static_cast<ULONG>(buffer.size());
    const ULONG result =
        GetAdaptersAddresses(AF_UNSPEC, kFlags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    if (result == NO_ERROR) return buffer;
    if (result == ERROR_NO_DATA) return std::vector<unsigned char>{};
    if (result != ERROR_BUFFER_OVERFLOW) break;
    buffer.resize(size);
  }
  return std::nullopt;
}

Adapter ToAdapter(const IP_ADAPTER_ADDRESSES& entry) {
  Adapter adapter;
  adapter.name =
      entry.FriendlyName != nullptr ? sondel::win32::WideToUtf8(entry.FriendlyName) : std::string(entry.AdapterName);
  adapter.up = entry.OperStatus == IfOperStatusUp;
  adapter.loopback = entry.IfType == IF_TYPE_SOFTWARE_LOOPBACK;
  for (const IP_ADAPTER_UNICAST_ADDRESS* unicast = entry.FirstUnicastAddress; unicast != nullptr;
       unicast = unicast->Next) {
    const sockaddr* address = unicast->Address.lpSockaddr;
    if (address == nullptr) continue;
    const int prefix_length = unicast->OnLinkPrefixLength;
    if (address->sa_family == AF_INET) {
      adapter.ipv4.push_back({HostOrder(*reinterpret_cast<const sockaddr_in*>(address)), prefix_length});
    } else if (address->sa_family == AF_INET6) {
      Ipv6Address ipv6;
      std::memcpy(ipv6.bytes.data(), &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, ipv6.bytes.size());
      ipv6.prefix_length = prefix_length;
      adapter.ipv6.push_back(ipv6);
    }
  }
  for (const IP_ADAPTER_GATEWAY_ADDRESS* gateway = entry.FirstGatewayAddress; gateway != nullptr;
       gateway = gateway->Next) {
    const sockaddr* address = gateway->Address.lpSockaddr;
    if (address != nullptr && address->sa_family == AF_INET) {
      adapter.gateway = HostOrder(*reinterpret_cast<const sockaddr_in*>(address));
      break;
    }
  }
  return adapter;
}

// GetBestRoute2 gives the source address the stack would choose; where it is missing (older Wine), the best
// interface's first IPv4 address stands in for it.
void FindInternetRoute(Snapshot& snapshot, const std::vector<DWORD>& interface_indexes) {
  SOCKADDR_INET destination{};
  destination.Ipv4.sin_family = AF_INET;
  destination.Ipv4.sin_addr.s_addr = htonl(kInternetAddress);
  MIB_IPFORWARD_ROW2 route{};
  SOCKADDR_INET source{};
  auto* const GetBestRoute2 = get_best_route2.Get();
  auto* const GetBestInterfaceEx = get_best_interface_ex.Get();
  if (GetBestRoute2 != nullptr && GetBestRoute2(nullptr, 0, nullptr, &destination, 0, &route, &source) == NO_ERROR &&
      source.si_family == AF_INET && source.Ipv4.sin_addr.s_addr != 0) {
    snapshot.route_source = HostOrder(source.Ipv4);
    if (route.NextHop.si_family == AF_INET && route.NextHop.Ipv4.sin_addr.s_addr != 0) {
      snapshot.route_gateway = HostOrder(route.NextHop.Ipv4);
    }
    return;
  }
  DWORD best = 0;
  if (GetBestInterfaceEx == nullptr ||
      GetBestInterfaceEx(reinterpret_cast<sockaddr*>(&destination.Ipv4), &best) != NO_ERROR)
    return;
  for (std::size_t i = 0; i < interface_indexes.size(); ++i) {
    const Adapter& adapter = snapshot.adapters[i];
    if (interface_indexes[i] != best || adapter.ipv4.empty()) continue;
    snapshot.route_source = adapter.ipv4.front().address;
    snapshot.route_gateway = adapter.gateway;
    return;
  }
}

}  // namespace

Snapshot ReadSnapshot() {
  Snapshot snapshot;
  std::array<wchar_t, 256> host{};
  DWORD host_length = static_cast<DWORD>(host.size());
  if (GetComputerNameExW(ComputerNameDnsHostname, host.data(), &host_length)) {
    snapshot.host_name = sondel::win32::WideToUtf8(std::wstring_view(host.data(), host_length));
  }

  const std::optional<std::vector<unsigned char>> buffer = AdapterList();
  snapshot.adapters_listed = buffer.has_value();
  if (!snapshot.adapters_listed) return snapshot;
  std::vector<DWORD> interface_indexes;
  if (!buffer->empty()) {
    for (const auto* entry = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer->data()); entry != nullptr;
         entry = entry->Next) {
      snapshot.adapters.push_back(ToAdapter(*entry));
      interface_indexes.push_back(entry->IfIndex);
    }
  }
  FindInternetRoute(snapshot, interface_indexes);
  return snapshot;
}

}  // namespace winipcfg
