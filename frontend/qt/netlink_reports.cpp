#include "frontend/qt/netlink_reports.h"

#include <arpa/inet.h>
#include <linux/fib_rules.h>
#include <linux/if_addr.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "system/netlink.h"

namespace sondel {
namespace {

ReportedFamily FamilyOf(unsigned family) { return family == AF_INET ? ReportedFamily::kIpv4 : ReportedFamily::kOther; }

// Past this many links the program would grow past the kernel's limit; their reports then all reach the rule.
constexpr std::size_t kMostFilteredLinks = 400;
constexpr std::uint32_t kAccept = 0xFFFFFFFF;
constexpr std::uint32_t kDrop = 0;

// Where the filter reads: the kernel's message as it comes, a netlink header and the family's fixed message.
constexpr std::uint32_t kTypeAt = offsetof(nlmsghdr, nlmsg_type);
constexpr std::uint32_t kBodyAt = NLMSG_HDRLEN;
constexpr std::uint32_t kAddressFamilyAt = kBodyAt + offsetof(ifaddrmsg, ifa_family);
constexpr std::uint32_t kAddressFlagsAt = kBodyAt + offsetof(ifaddrmsg, ifa_flags);
constexpr std::uint32_t kRouteFamilyAt = kBodyAt + offsetof(rtmsg, rtm_family);
constexpr std::uint32_t kRouteTableAt = kBodyAt + offsetof(rtmsg, rtm_table);
constexpr std::uint32_t kRuleFamilyAt = kBodyAt + offsetof(fib_rule_hdr, family);
constexpr std::uint32_t kLinkFamilyAt = kBodyAt + offsetof(ifinfomsg, ifi_family);
constexpr std::uint32_t kLinkIndexAt = kBodyAt + offsetof(ifinfomsg, ifi_index);
constexpr std::uint32_t kLinkFlagsAt = kBodyAt + offsetof(ifinfomsg, ifi_flags);

sock_filter Statement(std::uint16_t code, std::uint32_t k) { return BPF_STMT(code, k); }
sock_filter Jump(std::uint16_t code, std::uint32_t k, std::uint8_t if_true, std::uint8_t if_false) {
  return BPF_JUMP(code, k, if_true, if_false);
}

// The filter loads halfwords and words in network byte order; netlink's fields are in the host's.
std::uint32_t AsLoaded16(std::uint16_t value) { return ntohs(value); }
std::uint32_t AsLoaded32(std::uint32_t value) { return ntohl(value); }

// Six instructions: drops all but IPv4, then drops what `test` finds in the byte at `field_at`, accepts the rest.
void AppendIpv4Test(std::vector<sock_filter>& program, std::uint32_t family_at, std::uint32_t field_at,
                    std::uint16_t test, std::uint32_t dropped) {
  program.insert(program.end(), {
                                    Statement(BPF_LD | BPF_B | BPF_ABS, family_at),
                                    Jump(BPF_JMP | BPF_JEQ | BPF_K, AF_INET, 0, 3),
                                    Statement(BPF_LD | BPF_B | BPF_ABS, field_at),
                                    Jump(static_cast<std::uint16_t>(BPF_JMP | test | BPF_K), dropped, 1, 0),
                                    Statement(BPF_RET | BPF_K, kAccept),
                                    Statement(BPF_RET | BPF_K, kDrop),
                                });
}

}  // namespace

bool CanChangeAddress(const nlmsghdr& message, ChangeFilter& filter) {
  switch (message.nlmsg_type) {
    case RTM_NEWADDR:
    case RTM_DELADDR: {
      const auto* address = NetlinkBody<ifaddrmsg>(message);
      return address != nullptr &&
             filter.CanChangeAddress(AddressReport{FamilyOf(address->ifa_family), static_cast<int>(address->ifa_index),
                                                   (address->ifa_flags & IFA_F_SECONDARY) != 0});
    }
    case RTM_NEWROUTE:
    case RTM_DELROUTE: {
      const auto* route = NetlinkBody<rtmsg>(message);
      return route != nullptr &&
             filter.CanChangeAddress(RouteReport{FamilyOf(route->rtm_family), route->rtm_table == RT_TABLE_LOCAL});
    }
    case RTM_NEWRULE:
    case RTM_DELRULE: {
      const auto* rule = NetlinkBody<fib_rule_hdr>(message);
      return rule != nullptr && filter.CanChangeAddress(RuleReport{FamilyOf(rule->family)});
    }
    case RTM_NEWNEXTHOP:
    case RTM_DELNEXTHOP:
      return filter.CanChangeAddress(NextHopReport{});
    case RTM_NEWLINK:
    case RTM_DELLINK: {
      // A bridge reports its ports' states under AF_BRIDGE as well; the link's own report is AF_UNSPEC.
      const auto* link = NetlinkBody<ifinfomsg>(message);
      return link != nullptr && link->ifi_family == AF_UNSPEC &&
             filter.CanChangeAddress(LinkReport{link->ifi_index, (link->ifi_flags & IFF_UP) != 0,
                                                (link->ifi_flags & IFF_RUNNING) != 0,
                                                message.nlmsg_type == RTM_DELLINK});
    }
    default:
      return false;
  }
}

std::vector<sock_filter> ReportFilterProgram(const std::vector<ChangeFilter::Link>& links) {
  // Jumps count from the instruction after the jump, conditional ones 255 at most. The dispatch on the type comes
  // first, then a short block per kind, each ending in its own accept and drop; the two lists of links, which may
  // be long, are reached by unconditional jumps.
  constexpr std::uint8_t kAddressBlock = 13, kRouteBlock = 19, kRuleBlock = 25, kLinkBlock = 29, kRemovedLinkBlock = 33,
                         kLists = 37, kAcceptAll = 12;
  const auto jump_to = [](std::uint8_t from, std::uint8_t to) { return static_cast<std::uint8_t>(to - from - 1); };
  std::vector<sock_filter> program{
      Statement(BPF_LD | BPF_H | BPF_ABS, kTypeAt),
      Jump(BPF_JMP | BPF_JEQ | BPF_K, AsLoaded16(RTM_NEWADDR), jump_to(1, kAddressBlock), 0),
      Jump(BPF_JMP | BPF_JEQ | BPF_K, AsLoaded16(RTM_DELADDR), jump_to(2, kAddressBlock), 0),
      Jump(BPF_JMP | BPF_JEQ | BPF_K, AsLoaded16(RTM_NEWROUTE), jump_to(3, kRouteBlock), 0),
      Jump(BPF_JMP | BPF_JEQ | BPF_K, AsLoaded16(RTM_DELROUTE), jump_to(4, kRouteBlock), 0),
      Jump(BPF_JMP | BPF_JEQ | BPF_K, AsLoaded16(RTM_NEWRULE), jump_to(5, kRuleBlock), 0),
      Jump(BPF_JMP | BPF_JEQ | BPF_K, AsLoaded16(RTM_DELRULE), jump_to(6, kRuleBlock), 0),
      Jump(BPF_JMP | BPF_JEQ | BPF_K, AsLoaded16(RTM_NEWNEXTHOP), jump_to(7, kAcceptAll), 0),
      Jump(BPF_JMP | BPF_JEQ | BPF_K, AsLoaded16(RTM_DELNEXTHOP), jump_to(8, kAcceptAll), 0),
      Jump(BPF_JMP | BPF_JEQ | BPF_K, AsLoaded16(RTM_NEWLINK), jump_to(9, kLinkBlock), 0),
      Jump(BPF_JMP | BPF_JEQ | BPF_K, AsLoaded16(RTM_DELLINK), jump_to(10, kRemovedLinkBlock), 0),
      Statement(BPF_RET | BPF_K, kDrop),
      Statement(BPF_RET | BPF_K, kAccept),
  };
  // Addresses: IPv4, not secondary. Routes: IPv4, outside the local table. Rules: IPv4. Next hops: all.
  AppendIpv4Test(program, kAddressFamilyAt, kAddressFlagsAt, BPF_JSET, IFA_F_SECONDARY);
  AppendIpv4Test(program, kRouteFamilyAt, kRouteTableAt, BPF_JEQ, RT_TABLE_LOCAL);
  program.insert(program.end(), {
                                    Statement(BPF_LD | BPF_B | BPF_ABS, kRuleFamilyAt),
                                    Jump(BPF_JMP | BPF_JEQ | BPF_K, AF_INET, 0, 1),
                                    Statement(BPF_RET | BPF_K, kAccept),
                                    Statement(BPF_RET | BPF_K, kDrop),
                                });

  // Links: their own reports (a bridge reports its ports as AF_BRIDGE too), of the links that hold an address. A
  // link's state report passes when the state is not the one last known; a removal passes whatever its state.
  std::vector<sock_filter> states, removals;
  constexpr std::uint32_t kState = IFF_UP | IFF_RUNNING;
  if (links.size() > kMostFilteredLinks) {
    states.push_back(Statement(BPF_RET | BPF_K, kAccept));
    removals.push_back(Statement(BPF_RET | BPF_K, kAccept));
  } else {
    states.push_back(Statement(BPF_LD | BPF_W | BPF_ABS, kLinkIndexAt));
    removals.push_back(Statement(BPF_LD | BPF_W | BPF_ABS, kLinkIndexAt));
    for (const ChangeFilter::Link& link : links) {
      const std::uint32_t index = AsLoaded32(static_cast<std::uint32_t>(link.index));
      const std::uint32_t state =
          (link.up ? std::uint32_t{IFF_UP} : 0u) | (link.running ? std::uint32_t{IFF_RUNNING} : 0u);
      states.insert(states.end(),
                    {
                        Jump(BPF_JMP | BPF_JEQ | BPF_K, index, 0, 5),
                        Statement(BPF_LD | BPF_W | BPF_ABS, kLinkFlagsAt),
                        Statement(BPF_ALU | BPF_AND | BPF_K, AsLoaded32(kState)),
                        // No report has all bits set: with the state unknown, every one passes.
                        Jump(BPF_JMP | BPF_JEQ | BPF_K, link.state_known ? AsLoaded32(state) : 0xFFFFFFFFu, 1, 0),
                        Statement(BPF_RET | BPF_K, kAccept),
                        Statement(BPF_RET | BPF_K, kDrop),
                    });
      removals.insert(removals.end(),
                      {Jump(BPF_JMP | BPF_JEQ | BPF_K, index, 0, 1), Statement(BPF_RET | BPF_K, kAccept)});
    }
    states.push_back(Statement(BPF_RET | BPF_K, kDrop));
    removals.push_back(Statement(BPF_RET | BPF_K, kDrop));
  }
  const auto list_block = [&](std::uint32_t list_at) {
    const auto block_end = static_cast<std::uint32_t>(program.size() + 3);
    program.insert(program.end(), {
                                      Statement(BPF_LD | BPF_B | BPF_ABS, kLinkFamilyAt),
                                      Jump(BPF_JMP | BPF_JEQ | BPF_K, AF_UNSPEC, 0, 1),
                                      Statement(BPF_JMP | BPF_JA, list_at - block_end),
                                      Statement(BPF_RET | BPF_K, kDrop),
                                  });
  };
  list_block(kLists);
  list_block(static_cast<std::uint32_t>(kLists + states.size()));
  program.insert(program.end(), states.begin(), states.end());
  program.insert(program.end(), removals.begin(), removals.end());
  return program;
}

}  // namespace sondel
