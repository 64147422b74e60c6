// Linux adapter source: netlink dumps of the links and of their addresses, and one route query for the way to the
// internet, all over one socket. Linear in the number of links and addresses: a container host has thousands.

#include <arpa/inet.h>
#include <linux/if_addr.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "system/netlink.h"
#include "winipcfg/system.h"

namespace winipcfg {
namespace {

// The kernel answers within milliseconds, unless its network configuration lock is held (a thousand links being
// made or removed); past this the question fails, and so does the tool, rather than report nothing as the truth.
constexpr int kReplyTimeoutMilliseconds = 2000;
// The kernel fills each dump reply up to 32 KiB when the reader's buffer takes it; a smaller one means more calls.
constexpr std::size_t kReplyBufferSize = 32768;
// How often the links and addresses are asked for while changes keep cutting into their dumps.
constexpr int kDumpAttempts = 5;

using sondel::AddAttribute;
using sondel::ForEachAttribute;
using sondel::MakeNetlinkRequest;
using sondel::Netlink;

// The adapters in the kernel's order of links, found by interface index in constant time.
class AdapterList {
 public:
  explicit AdapterList(std::vector<Adapter>& adapters) : adapters_(adapters) {}

  void Clear() {
    adapters_.clear();
    indexes_.clear();
    positions_.clear();
  }

  Adapter& Add(int index) {
    const auto [found, added] = positions_.try_emplace(index, adapters_.size());
    if (added) {
      adapters_.emplace_back();
      indexes_.push_back(index);
    }
    return adapters_[found->second];
  }

  Adapter* Find(int index) {
    const auto found = positions_.find(index);
    return found == positions_.end() ? nullptr : &adapters_[found->second];
  }

  void ClearAddresses() {
    for (Adapter& adapter : adapters_) {
      adapter.ipv4.clear();
      adapter.ipv6.clear();
    }
  }

  // Links added after the dump take their places in it: the kernel lists links by index.
  void SortByIndex() {
    std::vector<std::size_t> order(adapters_.size());
    for (std::size_t at = 0; at < order.size(); ++at) order[at] = at;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return indexes_[a] < indexes_[b]; });
    std::vector<Adapter> adapters;
    std::vector<int> indexes;
    for (std::size_t at : order) {
      positions_[indexes_[at]] = adapters.size();
      adapters.push_back(std::move(adapters_[at]));
      indexes.push_back(indexes_[at]);
    }
    adapters_ = std::move(adapters);
    indexes_ = std::move(indexes);
  }

 private:
  std::vector<Adapter>& adapters_;
  std::vector<int> indexes_;
  std::unordered_map<int, std::size_t> positions_;
};

void AddLink(const nlmsghdr& header, AdapterList& adapters) {
  if (header.nlmsg_type != RTM_NEWLINK || header.nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) return;
  const auto* link = static_cast<const ifinfomsg*>(NLMSG_DATA(&header));
  Adapter& adapter = adapters.Add(link->ifi_index);
  adapter.up = (link->ifi_flags & IFF_UP) != 0;
  adapter.loopback = (link->ifi_flags & IFF_LOOPBACK) != 0;
  ForEachAttribute(header, sizeof(ifinfomsg), [&](unsigned short type, const void* data, std::size_t size) {
    if (type == IFLA_IFNAME)
      adapter.name.assign(static_cast<const char*>(data), strnlen(static_cast<const char*>(data), size));
  });
}

// An address of a link that the list lacks is left out, its link noted in `unlisted`.
void AddAddress(const nlmsghdr& header, AdapterList& adapters, std::vector<int>& unlisted) {
  if (header.nlmsg_type != RTM_NEWADDR || header.nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg))) return;
  const auto* message = static_cast<const ifaddrmsg*>(NLMSG_DATA(&header));
  const auto index = static_cast<int>(message->ifa_index);
  Adapter* adapter = adapters.Find(index);
  const std::size_t size = message->ifa_family == AF_INET ? 4 : message->ifa_family == AF_INET6 ? 16 : 0;
  if (size == 0) return;
  if (adapter == nullptr) {
    if (std::find(unlisted.begin(), unlisted.end(), index) == unlisted.end()) unlisted.push_back(index);
    return;
  }
  // IFA_LOCAL is the adapter's own address; on a point-to-point link IFA_ADDRESS is the peer's.
  const void* local = nullptr;
  const void* address = nullptr;
  ForEachAttribute(header, sizeof(ifaddrmsg), [&](unsigned short type, const void* data, std::size_t length) {
    if (length < size) return;
    if (type == IFA_LOCAL) local = data;
    if (type == IFA_ADDRESS) address = data;
  });
  const void* own = local != nullptr ? local : address;
  if (own == nullptr) return;
  if (message->ifa_family == AF_INET) {
    std::uint32_t value = 0;
    std::memcpy(&value, own, sizeof value);
    adapter->ipv4.push_back({ntohl(value), message->ifa_prefixlen});
  } else {
    Ipv6Address ipv6;
    std::memcpy(ipv6.bytes.data(), own, ipv6.bytes.size());
    ipv6.prefix_length = message->ifa_prefixlen;
    adapter->ipv6.push_back(ipv6);
  }
}

struct Route {
  std::uint32_t source = 0;
  std::uint32_t gateway = 0;
  int output_interface = 0;
};

// Asks the kernel, as `ip route get` would, for the route it would take toward kInternetAddress.
bool QueryInternetRoute(Netlink& netlink, Route& route) {
  auto request = MakeNetlinkRequest<rtmsg>(RTM_GETROUTE, 0);
  request.message.rtm_family = AF_INET;
  request.message.rtm_dst_len = 32;
  const std::uint32_t destination = htonl(kInternetAddress);
  AddAttribute(request, RTA_DST, &destination, sizeof destination);

  bool unicast = false;
  // An NLMSG_ERROR answer means no route toward the internet (ENETUNREACH).
  const Netlink::Answer answer = netlink.Ask(request.header, [&](const nlmsghdr& header) {
    if (header.nlmsg_type != RTM_NEWROUTE || header.nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) return;
    unicast = static_cast<const rtmsg*>(NLMSG_DATA(&header))->rtm_type == RTN_UNICAST;
    ForEachAttribute(header, sizeof(rtmsg), [&](unsigned short type, const void* data, std::size_t size) {
      std::uint32_t value = 0;
      std::memcpy(&value, data, std::min(size, sizeof value));
      if (type == RTA_PREFSRC) route.source = ntohl(value);
      if (type == RTA_GATEWAY) route.gateway = ntohl(value);
      if (type == RTA_OIF) route.output_interface = static_cast<int>(value);
    });
  });
  return answer.outcome == Netlink::Outcome::kWhole && unicast && route.source != 0;
}

}  // namespace

Snapshot ReadSnapshot() {
  Snapshot snapshot;
  std::array<char, 256> host{};
  if (gethostname(host.data(), host.size() - 1) == 0) snapshot.host_name = host.data();

  Netlink netlink(kReplyBufferSize, kReplyTimeoutMilliseconds);
  AdapterList adapters(snapshot.adapters);
  // The links in the kernel's order, by index, with their names and states, as their IPv6 side lists them: the
  // links' own dump fills each link's kind, bridge and per-family settings, most of the tool's time at a hundred
  // links, and none of it is printed. A kernel without IPv6 answers with the links' own dump, read the same way.
  auto links = MakeNetlinkRequest<ifinfomsg>(RTM_GETLINK, NLM_F_DUMP);
  links.message.ifi_family = AF_INET6;
  // For that one: the links' counters are of no use here, and leaving them out spares the kernel most of its work.
  const std::uint32_t no_statistics = RTEXT_FILTER_SKIP_STATS;
  AddAttribute(links, IFLA_EXT_MASK, &no_statistics, sizeof no_statistics);
  auto addresses = MakeNetlinkRequest<ifaddrmsg>(RTM_GETADDR, NLM_F_DUMP);
  std::vector<int> unlisted;
  const auto list_addresses = [&] {
    unlisted.clear();
    return netlink.Ask(addresses.header, [&](const nlmsghdr& header) { AddAddress(header, adapters, unlisted); })
        .outcome;
  };
  // A dump that a change cut into is asked again, both dumps, as an address may belong to a link the first missed.
  // Changes that keep coming past the last try fail the listing rather than report a mix of two states.
  const Netlink::Outcome listing = sondel::ListWhole(kDumpAttempts, [&] {
    adapters.Clear();
    const Netlink::Outcome links_listed =
        netlink.Ask(links.header, [&](const nlmsghdr& header) { AddLink(header, adapters); }).outcome;
    if (links_listed == Netlink::Outcome::kFailed) return links_listed;
    Netlink::Outcome addresses_listed = list_addresses();
    if (addresses_listed != Netlink::Outcome::kWhole || unlisted.empty()) {
      return links_listed == Netlink::Outcome::kCut ? links_listed : addresses_listed;
    }
    // A link without IPv6 (its MTU too small for it, or IPv6 off) holds IPv4 addresses all the same: each is asked
    // for alone, and the addresses again. One that went meanwhile cuts the listing.
    for (const int index : unlisted) {
      auto link = MakeNetlinkRequest<ifinfomsg>(RTM_GETLINK, 0);
      link.message.ifi_index = index;
      AddAttribute(link, IFLA_EXT_MASK, &no_statistics, sizeof no_statistics);
      const Netlink::Answer answer =
          netlink.Ask(link.header, [&](const nlmsghdr& header) { AddLink(header, adapters); });
      if (answer.outcome != Netlink::Outcome::kWhole) {
        return answer.error == ENODEV ? Netlink::Outcome::kCut : Netlink::Outcome::kFailed;
      }
    }
    adapters.SortByIndex();
    adapters.ClearAddresses();
    addresses_listed = list_addresses();
    if (addresses_listed == Netlink::Outcome::kWhole && !unlisted.empty()) return Netlink::Outcome::kCut;
    return links_listed == Netlink::Outcome::kCut ? links_listed : addresses_listed;
  });
  snapshot.adapters_listed = listing == Netlink::Outcome::kWhole;
  if (!snapshot.adapters_listed) return snapshot;

  Route route;
  if (QueryInternetRoute(netlink, route)) {
    snapshot.route_source = route.source;
    if (route.gateway != 0) snapshot.route_gateway = route.gateway;
    if (Adapter* adapter = route.gateway != 0 ? adapters.Find(route.output_interface) : nullptr) {
      adapter->gateway = route.gateway;
    }
  }
  return snapshot;
}

}  // namespace winipcfg
