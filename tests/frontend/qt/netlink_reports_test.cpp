#include "frontend/qt/netlink_reports.h"

#include <gtest/gtest.h>
#include <linux/if_addr.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/unique_fd.h"

namespace sondel {
namespace {

constexpr int kAddressedLink = 2;
constexpr int kBareLink = 7;

// One message as the kernel sends it: the header, the family's fixed message and, for a link, its name.
template <typename Body>
std::vector<char> Message(std::uint16_t type, const Body& body, bool named = false) {
  const char name[] = "eth0";
  const std::size_t attribute = named ? RTA_SPACE(sizeof name) : 0;
  std::vector<char> bytes(NLMSG_SPACE(sizeof(Body)) + attribute);
  auto* header = reinterpret_cast<nlmsghdr*>(bytes.data());
  header->nlmsg_len = static_cast<std::uint32_t>(bytes.size());
  header->nlmsg_type = type;
  std::memcpy(NLMSG_DATA(header), &body, sizeof(Body));
  if (named) {
    auto* rta = reinterpret_cast<rtattr*>(bytes.data() + NLMSG_SPACE(sizeof(Body)));
    rta->rta_type = IFLA_IFNAME;
    rta->rta_len = RTA_LENGTH(sizeof name);
    std::memcpy(RTA_DATA(rta), name, sizeof name);
  }
  return bytes;
}

std::vector<char> Address(std::uint16_t type, unsigned char family, unsigned char flags) {
  ifaddrmsg body{};
  body.ifa_family = family;
  body.ifa_prefixlen = 24;
  body.ifa_flags = flags;
  body.ifa_index = kAddressedLink;
  return Message(type, body);
}

std::vector<char> Route(std::uint16_t type, unsigned char family, unsigned char table) {
  rtmsg body{};
  body.rtm_family = family;
  body.rtm_table = table;
  body.rtm_type = table == RT_TABLE_LOCAL ? RTN_LOCAL : RTN_UNICAST;
  return Message(type, body);
}

std::vector<char> Link(std::uint16_t type, int index, unsigned flags, unsigned char family = AF_UNSPEC) {
  ifinfomsg body{};
  body.ifi_family = family;
  body.ifi_index = index;
  body.ifi_flags = flags;
  return Message(type, body, true);
}

struct Case {
  std::string what;
  std::vector<char> message;
  bool changes;
  bool passes_kernel;  // what the socket filter lets reach the bar: all that changes, and what needs a link's state
};

std::vector<Case> Cases() {
  const unsigned on = IFF_UP | IFF_RUNNING;
  return {
      {"IPv4 address added", Address(RTM_NEWADDR, AF_INET, 0), true, true},
      {"IPv4 address removed", Address(RTM_DELADDR, AF_INET, 0), true, true},
      {"secondary IPv4 address added", Address(RTM_NEWADDR, AF_INET, IFA_F_SECONDARY), false, false},
      {"IPv6 address added", Address(RTM_NEWADDR, AF_INET6, 0), false, false},
      {"main-table route added", Route(RTM_NEWROUTE, AF_INET, RT_TABLE_MAIN), true, true},
      {"main-table route removed", Route(RTM_DELROUTE, AF_INET, RT_TABLE_MAIN), true, true},
      {"local-table route added", Route(RTM_NEWROUTE, AF_INET, RT_TABLE_LOCAL), false, false},
      {"IPv6 route added", Route(RTM_NEWROUTE, AF_INET6, RT_TABLE_MAIN), false, false},
      {"addressed link switched off", Link(RTM_NEWLINK, kAddressedLink, 0), true, true},
      {"addressed link loses its carrier", Link(RTM_NEWLINK, kAddressedLink, IFF_UP), true, true},
      {"addressed link: statistics or a new name only", Link(RTM_NEWLINK, kAddressedLink, on), false, true},
      {"addressed link removed while on", Link(RTM_DELLINK, kAddressedLink, on), true, true},
      {"addressed link as a bridge's port", Link(RTM_NEWLINK, kAddressedLink, 0, AF_BRIDGE), false, false},
      {"link without an address comes up", Link(RTM_NEWLINK, kBareLink, on), false, false},
      {"link without an address removed", Link(RTM_DELLINK, kBareLink, 0), false, false},
      {"neighbour entry", Message(RTM_NEWNEIGH, ndmsg{}), false, false},
  };
}

// The filter as it stands once the addressed link's address and state (on, with carrier) are known.
ChangeFilter Learned() {
  ChangeFilter filter;
  filter.CanChangeAddress(AddressReport{ReportedFamily::kIpv4, kAddressedLink, false});
  filter.CanChangeAddress(LinkReport{kAddressedLink, true, true, false});
  return filter;
}

TEST(NetlinkReports, EachMessageChangesTheAddressOrNot) {
  for (const Case& c : Cases()) {
    ChangeFilter filter = Learned();
    EXPECT_EQ(CanChangeAddress(*reinterpret_cast<const nlmsghdr*>(c.message.data()), filter), c.changes) << c.what;
  }
}

TEST(NetlinkReports, TheKernelFilterPassesWhatCanChangeAndDropsTheRest) {
  // A datagram socket runs the same socket filter on what it receives as a netlink socket, over the same bytes.
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, ends), 0);
  const UniqueFd sender(ends[0]);
  const UniqueFd receiver(ends[1]);
  std::vector<sock_filter> program = ReportFilterProgram(Learned().LinksHoldingAddresses());
  const sock_fprog attached{static_cast<unsigned short>(program.size()), program.data()};
  ASSERT_EQ(setsockopt(receiver.get(), SOL_SOCKET, SO_ATTACH_FILTER, &attached, sizeof attached), 0)
      << "the kernel refused the filter: " << std::strerror(errno);

  for (const Case& c : Cases()) {
    ASSERT_EQ(send(sender.get(), c.message.data(), c.message.size(), 0), static_cast<ssize_t>(c.message.size()));
    std::vector<char> got(c.message.size() + 16);
    const ssize_t received = recv(receiver.get(), got.data(), got.size(), MSG_DONTWAIT);
    EXPECT_EQ(received > 0, c.passes_kernel) << c.what;
    if (received > 0) {
      EXPECT_EQ(received, static_cast<ssize_t>(c.message.size())) << c.what << ": cut short";
    }
  }
}

}  // namespace
}  // namespace sondel
