// Linux adapter source: getifaddrs for the adapters, one netlink route query for the way to the internet.

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/posix/unique_fd.h"
#include "winipcfg/system.h"

namespace winipcfg {
namespace {

constexpr int kReplyTimeoutMicroseconds = 500000;

struct Route {
  std::uint32_t source = 0;
  std::uint32_t gateway = 0;
  int output_interface = 0;
};

int PrefixLength(const sockaddr* mask) {
  if (mask == nullptr) return 0;
  int length = 0;
  if (mask->sa_family == AF_INET) {
    length = std::popcount(reinterpret_cast<const sockaddr_in*>(mask)->sin_addr.s_addr);
  } else if (mask->sa_family == AF_INET6) {
    for (const std::uint8_t byte : reinterpret_cast<const sockaddr_in6*>(mask)->sin6_addr.s6_addr) {
      length += std::popcount(byte);
    }
  }
  return length;
}

void AddRouteAttribute(nlmsghdr& header, std::size_t capacity, unsigned short type, const void* data,
                       std::size_t size) {
  auto* attribute = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&header) + NLMSG_ALIGN(header.nlmsg_len));
  const std::size_t length = RTA_LENGTH(size);
  if (NLMSG_ALIGN(header.nlmsg_len) + RTA_ALIGN(length) > capacity) return;
  attribute->rta_type = type;
  attribute->rta_len = static_cast<unsigned short>(length);
  std::memcpy(RTA_DATA(attribute), data, size);
  header.nlmsg_len = static_cast<std::uint32_t>(NLMSG_ALIGN(header.nlmsg_len) + RTA_ALIGN(length));
}

// Asks the kernel, as `ip route get` would, for the route it would take toward kInternetAddress.
bool QueryInternetRoute(Route& route) {
  const sondel::UniqueFd netlink{socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)};
  if (!netlink) return false;
  const timeval timeout{0, kReplyTimeoutMicroseconds};
  setsockopt(netlink.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

  struct {
    nlmsghdr header;
    rtmsg message;
    std::array<char, 64> attributes;
  } request{};
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
  request.header.nlmsg_type = RTM_GETROUTE;
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.header.nlmsg_seq = 1;
  request.message.rtm_family = AF_INET;
  request.message.rtm_dst_len = 32;
  const std::uint32_t destination = htonl(kInternetAddress);
  AddRouteAttribute(request.header, sizeof request, RTA_DST, &destination, sizeof destination);

  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (sendto(netlink.get(), &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
             sizeof kernel) < 0) {
    return false;
  }

  alignas(nlmsghdr) std::array<char, 8192> reply{};
  const ssize_t received = recv(netlink.get(), reply.data(), reply.size(), 0);
  if (received <= 0) return false;
  auto left = static_cast<unsigned>(received);
  for (auto* header = reinterpret_cast<nlmsghdr*>(reply.data()); NLMSG_OK(header, left);
       header = NLMSG_NEXT(header, left)) {
    if (header->nlmsg_seq != request.header.nlmsg_seq || header->nlmsg_type != RTM_NEWROUTE) continue;
    const auto* message = static_cast<const rtmsg*>(NLMSG_DATA(header));
    if (message->rtm_type != RTN_UNICAST) return false;
    auto attributes_left = static_cast<unsigned>(RTM_PAYLOAD(header));
    for (const rtattr* attribute = RTM_RTA(message); RTA_OK(attribute, attributes_left);
         attribute = RTA_NEXT(attribute, attributes_left)) {
      std::uint32_t value = 0;
      std::memcpy(&value, RTA_DATA(attribute), std::min<std::size_t>(RTA_PAYLOAD(attribute), sizeof value));
      if (attribute->rta_type == RTA_PREFSRC) route.source = ntohl(value);
      if (attribute->rta_type == RTA_GATEWAY) route.gateway = ntohl(value);
      if (attribute->rta_type == RTA_OIF) route.output_interface = static_cast<int>(value);
    }
    return route.source != 0;
  }
  // An NLMSG_ERROR reply: no route toward the internet (ENETUNREACH).
  return false;
}

Adapter& AdapterNamed(Snapshot& snapshot, const char* name) {
  for (Adapter& adapter : snapshot.adapters) {
    if (adapter.name == name) return adapter;
  }
  Adapter& adapter = snapshot.adapters.emplace_back();
  adapter.name = name;
  return adapter;
}

}  // namespace

Snapshot ReadSnapshot() {
  Snapshot snapshot;
  std::array<char, 256> host{};
  if (gethostname(host.data(), host.size() - 1) == 0) snapshot.host_name = host.data();

  // getifaddrs lists every link first (AF_PACKET, in index order), then the addresses, so adapters keep that order.
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) == 0) {
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
      if (entry->ifa_name == nullptr) continue;
      Adapter& adapter = AdapterNamed(snapshot, entry->ifa_name);
      adapter.up = (entry->ifa_flags & IFF_UP) != 0;
      adapter.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
      if (entry->ifa_addr == nullptr) continue;
      if (entry->ifa_addr->sa_family == AF_INET) {
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        adapter.ipv4.push_back({ntohl(address->sin_addr.s_addr), PrefixLength(entry->ifa_netmask)});
      } else if (entry->ifa_addr->sa_family == AF_INET6) {
        Ipv6Address ipv6;
        std::memcpy(ipv6.bytes.data(), reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr.s6_addr,
                    ipv6.bytes.size());
        ipv6.prefix_length = PrefixLength(entry->ifa_netmask);
        adapter.ipv6.push_back(ipv6);
      }
    }
    freeifaddrs(list);
  }

  Route route;
  if (QueryInternetRoute(route)) {
    snapshot.route_source = route.source;
    if (route.gateway != 0) snapshot.route_gateway = route.gateway;
    std::array<char, IF_NAMESIZE> name{};
    if (route.gateway != 0 && route.output_interface > 0 &&
        if_indextoname(static_cast<unsigned>(route.output_interface), name.data()) != nullptr) {
      AdapterNamed(snapshot, name.data()).gateway = route.gateway;
    }
  }
  return snapshot;
}

}  // namespace winipcfg
