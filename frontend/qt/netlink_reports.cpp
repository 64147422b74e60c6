#include "frontend/qt/netlink_reports.h"

#include <arpa/inet.h>
#include <linux/fib_rules.h>
#include <linux/if_addr.h>
#include <linux/if_link.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "capture/internet_address.h"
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
constexpr std::uint32_t kAddressIndexAt = kBodyAt + offsetof(ifaddrmsg, ifa_index);
constexpr std::uint32_t kRouteFamilyAt = kBodyAt + offsetof(rtmsg, rtm_family);
constexpr std::uint32_t kRouteTableAt = kBodyAt + offsetof(rtmsg, rtm_table);
constexpr std::uint32_t kRouteLengthAt = kBodyAt + offsetof(rtmsg, rtm_dst_len);
constexpr std::uint32_t kRouteFirstAttributeAt = kBodyAt + NLMSG_ALIGN(sizeof(rtmsg));
constexpr std::uint32_t kRouteSecondAttributeAt = kRouteFirstAttributeAt + RTA_SPACE(4);
constexpr std::uint32_t kRouteDestinationAt = kRouteSecondAttributeAt + RTA_LENGTH(0);
constexpr std::uint32_t kRuleFamilyAt = kBodyAt + offsetof(fib_rule_hdr, family);
constexpr std::uint32_t kLinkFamilyAt = kBodyAt + offsetof(ifinfomsg, ifi_family);
constexpr std::uint32_t kLinkIndexAt = kBodyAt + offsetof(ifinfomsg, ifi_index);
constexpr std::uint32_t kLinkFlagsAt = kBodyAt + offsetof(ifinfomsg, ifi_flags);

// The filter loads halfwords and words in network byte order; netlink's fields are in the host's.
std::uint32_t AsLoaded16(std::uint16_t value) { return ntohs(value); }
std::uint32_t AsLoaded32(std::uint32_t value) { return ntohl(value); }

// A filter program written with labels, their jumps worked out at the end.
class Assembler {
 public:
  static constexpr int kNext = -1;     // the instruction after the jump
  static constexpr int kSkipOne = -2;  // the one after that

  int NewLabel() {
    labels_.push_back(-1);
    return static_cast<int>(labels_.size() - 1);
  }
  void Place(int label) { labels_[static_cast<std::size_t>(label)] = static_cast<int>(code_.size()); }
  void Statement(std::uint16_t code, std::uint32_t k) { code_.push_back(BPF_STMT(code, k)); }
  void Load(std::uint16_t size, std::uint32_t at) {
    Statement(static_cast<std::uint16_t>(BPF_LD | size | BPF_ABS), at);
  }
  void Return(std::uint32_t verdict) { Statement(BPF_RET | BPF_K, verdict); }
  void JumpIf(std::uint16_t test, std::uint32_t k, int if_true, int if_false) {
    jumps_.push_back({code_.size(), if_true, if_false, false});
    code_.push_back(BPF_JUMP(static_cast<std::uint16_t>(BPF_JMP | test | BPF_K), k, 0, 0));
  }
  void Goto(int label) {
    jumps_.push_back({code_.size(), label, kNext, true});
    code_.push_back(BPF_STMT(BPF_JMP | BPF_JA, 0));
  }

  std::vector<sock_filter> Finish() {
    for (const Jump& jump : jumps_) {
      sock_filter& instruction = code_[jump.at];
      const auto offset = [&](int target) -> std::size_t {
        if (target == kNext) return 0;
        if (target == kSkipOne) return 1;
        return static_cast<std::size_t>(labels_[static_cast<std::size_t>(target)]) - jump.at - 1;
      };
      if (jump.unconditional) {
        instruction.k = static_cast<std::uint32_t>(offset(jump.if_true));
      } else {
        // Every block is laid out within reach of its conditional jumps.
        instruction.jt = static_cast<std::uint8_t>(offset(jump.if_true));
        instruction.jf = static_cast<std::uint8_t>(offset(jump.if_false));
      }
    }
    return std::move(code_);
  }

 private:
  struct Jump {
    std::size_t at;
    int if_true;
    int if_false;
    bool unconditional;
  };
  std::vector<sock_filter> code_;
  std::vector<int> labels_;
  std::vector<Jump> jumps_;
};

std::uint32_t HostOrder(const void* data, std::size_t size) {
  std::uint32_t value = 0;
  std::memcpy(&value, data, std::min(size, sizeof value));
  return ntohl(value);
}

std::uint32_t Number(const void* data, std::size_t size) {
  std::uint32_t value = 0;
  std::memcpy(&value, data, std::min(size, sizeof value));
  return value;
}

AddressReport ToAddressReport(const nlmsghdr& message, const ifaddrmsg& body) {
  AddressReport report{FamilyOf(body.ifa_family), static_cast<int>(body.ifa_index),
                       (body.ifa_flags & IFA_F_SECONDARY) != 0};
  report.removed = message.nlmsg_type == RTM_DELADDR;
  if (report.family != ReportedFamily::kIpv4) return report;
  // IFA_LOCAL is the link's own address; on a point-to-point link IFA_ADDRESS is the peer's.
  std::uint32_t local = 0;
  std::uint32_t address = 0;
  ForEachAttribute(message, sizeof(ifaddrmsg), [&](unsigned short type, const void* data, std::size_t size) {
    if (size < 4) return;
    if (type == IFA_LOCAL) local = HostOrder(data, size);
    if (type == IFA_ADDRESS) address = HostOrder(data, size);
  });
  report.address = local != 0 ? local : address;
  return report;
}

RouteReport ToRouteReport(const nlmsghdr& message, const rtmsg& body) {
  RouteReport report{FamilyOf(body.rtm_family), body.rtm_table == RT_TABLE_LOCAL};
  report.table = body.rtm_table;
  report.prefix_length = body.rtm_dst_len;
  report.tos = body.rtm_tos;
  report.unicast = body.rtm_type == RTN_UNICAST;
  report.removed = message.nlmsg_type == RTM_DELROUTE;
  report.replaced = (message.nlmsg_flags & NLM_F_REPLACE) != 0;
  bool own_link = true;
  ForEachAttribute(message, sizeof(rtmsg), [&](unsigned short type, const void* data, std::size_t size) {
    switch (type) {
      case RTA_TABLE:
        report.table = Number(data, size);
        break;
      case RTA_DST:
        report.destination = HostOrder(data, size);
        break;
      case RTA_PRIORITY:
        report.priority = Number(data, size);
        break;
      case RTA_OIF:
        report.link = static_cast<int>(Number(data, size));
        break;
      case RTA_PREFSRC:
        report.source = HostOrder(data, size);
        break;
      // Over several next hops or a next-hop object, the way out is not one link's.
      case RTA_MULTIPATH:
      case RTA_NH_ID:
        own_link = false;
        break;
      default:
        break;
    }
  });
  report.local_table = report.table == RT_TABLE_LOCAL;
  if (!own_link) report.link = 0;
  return report;
}

}  // namespace

bool CanChangeAddress(const nlmsghdr& message, ChangeFilter& filter) {
  switch (message.nlmsg_type) {
    case RTM_NEWADDR:
    case RTM_DELADDR: {
      const auto* address = NetlinkBody<ifaddrmsg>(message);
      return address != nullptr && filter.CanChangeAddress(ToAddressReport(message, *address));
    }
    case RTM_NEWROUTE:
    case RTM_DELROUTE: {
      const auto* route = NetlinkBody<rtmsg>(message);
      return route != nullptr && filter.CanChangeAddress(ToRouteReport(message, *route));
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

bool ListInto(Netlink& netlink, ChangeFilter& filter) {
  // A list that changes keep cutting into is taken as it came after this many tries: a report of each change follows.
  constexpr int kListAttempts = 3;
  bool changed = false;
  // True when the list came whole, with no report lost while it was read.
  const auto list = [&](nlmsghdr& request) {
    bool lost = false;
    const Netlink::Outcome outcome = ListWhole(kListAttempts, [&] {
      const Netlink::Answer answer = netlink.Ask(
          request, [&](const nlmsghdr& header) { CanChangeAddress(header, filter); },
          [&](const nlmsghdr& header) { changed |= CanChangeAddress(header, filter); });
      lost |= answer.reports_lost;
      return answer.outcome;
    });
    const bool whole = outcome == Netlink::Outcome::kWhole && !lost;
    changed |= !whole;
    return whole;
  };
  // The addresses first, which tell the links that matter; then the links, which tell those links' states; then the
  // routes, which tell the ways out and their links.
  auto addresses = MakeNetlinkRequest<ifaddrmsg>(RTM_GETADDR, NLM_F_DUMP);
  addresses.message.ifa_family = AF_INET;
  list(addresses.header);
  auto links = MakeNetlinkRequest<ifinfomsg>(RTM_GETLINK, NLM_F_DUMP);
  // The links' counters are of no use here, and leaving them out spares the kernel most of the dump's work.
  const std::uint32_t no_statistics = RTEXT_FILTER_SKIP_STATS;
  AddAttribute(links, IFLA_EXT_MASK, &no_statistics, sizeof no_statistics);
  list(links.header);
  auto routes = MakeNetlinkRequest<rtmsg>(RTM_GETROUTE, NLM_F_DUMP);
  routes.message.rtm_family = AF_INET;
  if (list(routes.header)) filter.RoutesListed();
  return changed;
}

namespace {

// The kernel lists a few addresses and links in microseconds; a bound keeps a wedged kernel from holding the bar.
constexpr int kListMilliseconds = 1000;
// A report is a few hundred bytes; a list comes in parts of this size.
constexpr std::size_t kBufferSize = 8192;

}  // namespace

ReportWatch::ReportWatch() : netlink_(kBufferSize, kListMilliseconds, kReportGroups) {}

bool ReportWatch::Start() {
  if (!netlink_) return false;
  // Joined first, listed next: an address added meanwhile is in the list or in a report, or both.
  const bool changed = ListInto(netlink_, filter_);
  UpdateKernelFilter();
  return changed;
}

void ReportWatch::Relist() {
  const int detach = 0;
  ::setsockopt(netlink_.Descriptor(), SOL_SOCKET, SO_DETACH_FILTER, &detach, sizeof(detach));
  kernel_filtered_ = false;
  ListInto(netlink_, filter_);
}

bool ReportWatch::Drain() {
  if (!netlink_) return false;
  // Every message is read, as each one teaches the filter.
  bool changed = false;
  const bool lost = netlink_.ReadReports([&](const nlmsghdr& header) {
    if (CanChangeAddress(header, filter_)) changed = true;
  });
  if (lost || (filtered_matter_ && filter_.LinksThatMatter() != filtered_matter_)) {
    // What lost reports said is unknown, and while the ways out were settled the kernel kept other links' reports
    // from the rule: when the links that matter are others, it starts again from what the lists say, and every
    // link's next report counts.
    filter_ = ChangeFilter{};
    Relist();
    changed = true;
  }
  UpdateKernelFilter();
  return changed;
}

void ReportWatch::UpdateKernelFilter() {
  std::vector<ChangeFilter::Link> links = filter_.LinksHoldingAddresses();
  std::optional<std::vector<int>> matter = filter_.LinksThatMatter();
  if (kernel_filtered_ && links == filtered_links_ && matter == filtered_matter_) return;
  std::vector<sock_filter> program = ReportFilterProgram(links, matter);
  const sock_fprog attached{static_cast<unsigned short>(program.size()), program.data()};
  // Without it (a kernel or sandbox that refuses socket filters) every report reaches the rule, which still decides.
  kernel_filtered_ =
      ::setsockopt(netlink_.Descriptor(), SOL_SOCKET, SO_ATTACH_FILTER, &attached, sizeof(attached)) == 0;
  filtered_links_ = std::move(links);
  // Unfiltered, every report was seen: nothing to list again when the ways out unsettle.
  filtered_matter_ = kernel_filtered_ ? std::move(matter) : std::nullopt;
}

std::vector<sock_filter> ReportFilterProgram(const std::vector<ChangeFilter::Link>& links,
                                             const std::optional<std::vector<int>>& links_that_matter) {
  // The dispatch on the type comes first, then a short block per kind, then the lists of links, which may be long,
  // reached by unconditional jumps: a conditional one reaches 255 instructions at most.
  Assembler program;
  const int accept_any = program.NewLabel(), drop_any = program.NewLabel(), address = program.NewLabel(),
            route = program.NewLabel(), rule = program.NewLabel(), link = program.NewLabel(),
            removed_link = program.NewLabel(), states = program.NewLabel(), removals = program.NewLabel(),
            addresses = program.NewLabel();
  program.Load(BPF_H, kTypeAt);
  for (const auto& [type, block] : {std::pair{RTM_NEWADDR, address},
                                    {RTM_DELADDR, address},
                                    {RTM_NEWROUTE, route},
                                    {RTM_DELROUTE, route},
                                    {RTM_NEWRULE, rule},
                                    {RTM_DELRULE, rule},
                                    {RTM_NEWNEXTHOP, accept_any},
                                    {RTM_DELNEXTHOP, accept_any},
                                    {RTM_NEWLINK, link},
                                    {RTM_DELLINK, removed_link}}) {
    program.JumpIf(BPF_JEQ, AsLoaded16(static_cast<std::uint16_t>(type)), block, Assembler::kNext);
  }
  program.Place(drop_any);
  program.Return(kDrop);
  program.Place(accept_any);
  program.Return(kAccept);
  // Jumps go forward only: each block ends in an accept and a drop of its own.
  int accept = 0, drop = 0;
  const auto begin_block = [&](int label) {
    program.Place(label);
    accept = program.NewLabel();
    drop = program.NewLabel();
  };
  const auto end_block = [&] {
    program.Place(accept);
    program.Return(kAccept);
    program.Place(drop);
    program.Return(kDrop);
  };

  // Addresses: IPv4, not secondary; while the ways out are settled, only of the links that can change the address.
  begin_block(address);
  program.Load(BPF_B, kAddressFamilyAt);
  program.JumpIf(BPF_JEQ, AF_INET, Assembler::kNext, drop);
  program.Load(BPF_B, kAddressFlagsAt);
  program.JumpIf(BPF_JSET, IFA_F_SECONDARY, drop, Assembler::kNext);
  if (links_that_matter) program.Goto(addresses);
  end_block();

  // Routes: IPv4, outside the local table; while the ways out are settled, only those toward the internet. The
  // kernel writes a route's table first and its destination second: a report laid out otherwise passes.
  begin_block(route);
  program.Load(BPF_B, kRouteFamilyAt);
  program.JumpIf(BPF_JEQ, AF_INET, Assembler::kNext, drop);
  program.Load(BPF_B, kRouteTableAt);
  program.JumpIf(BPF_JEQ, RT_TABLE_LOCAL, drop, Assembler::kNext);
  if (links_that_matter) {
    program.Load(BPF_B, kRouteLengthAt);
    program.JumpIf(BPF_JEQ, 0, accept, Assembler::kNext);
    program.Statement(BPF_LD | BPF_W | BPF_LEN, 0);
    program.JumpIf(BPF_JGE, kRouteDestinationAt + 4, Assembler::kNext, accept);
    program.Load(BPF_H, kRouteFirstAttributeAt + offsetof(rtattr, rta_len));
    program.JumpIf(BPF_JEQ, AsLoaded16(static_cast<std::uint16_t>(RTA_LENGTH(4))), Assembler::kNext, accept);
    program.Load(BPF_H, kRouteFirstAttributeAt + offsetof(rtattr, rta_type));
    program.JumpIf(BPF_JEQ, AsLoaded16(RTA_TABLE), Assembler::kNext, accept);
    program.Load(BPF_H, kRouteSecondAttributeAt + offsetof(rtattr, rta_type));
    program.JumpIf(BPF_JEQ, AsLoaded16(RTA_DST), Assembler::kNext, accept);
    // The bits of the destination that its prefix covers, against the internet's: X = 32 - prefix length.
    program.Load(BPF_B, kRouteLengthAt);
    program.Statement(BPF_ALU | BPF_NEG, 0);
    program.Statement(BPF_ALU | BPF_ADD | BPF_K, 32);
    program.Statement(BPF_MISC | BPF_TAX, 0);
    // Loaded in network order, the address reads as its number.
    program.Load(BPF_W, kRouteDestinationAt);
    program.Statement(BPF_ALU | BPF_XOR | BPF_K, kInternetAddress);
    program.Statement(BPF_ALU | BPF_RSH | BPF_X, 0);
    program.JumpIf(BPF_JEQ, 0, accept, drop);
  }
  end_block();

  // Rules: IPv4. Next hops: all, above.
  begin_block(rule);
  program.Load(BPF_B, kRuleFamilyAt);
  program.JumpIf(BPF_JEQ, AF_INET, accept, drop);
  end_block();

  // Links: their own reports (a bridge reports its ports as AF_BRIDGE too), of the links that hold an address and,
  // while the ways out are settled, can change it. A link's state report passes when the state is not the one last
  // known; a removal passes whatever its state.
  begin_block(link);
  program.Load(BPF_B, kLinkFamilyAt);
  program.JumpIf(BPF_JEQ, AF_UNSPEC, Assembler::kNext, drop);
  program.Goto(states);
  end_block();
  begin_block(removed_link);
  program.Load(BPF_B, kLinkFamilyAt);
  program.JumpIf(BPF_JEQ, AF_UNSPEC, Assembler::kNext, drop);
  program.Goto(removals);
  end_block();

  std::vector<ChangeFilter::Link> watched;
  for (const ChangeFilter::Link& held : links) {
    if (!links_that_matter ||
        std::find(links_that_matter->begin(), links_that_matter->end(), held.index) != links_that_matter->end()) {
      watched.push_back(held);
    }
  }
  constexpr std::uint32_t kState = IFF_UP | IFF_RUNNING;
  const bool too_many = watched.size() > kMostFilteredLinks;
  program.Place(states);
  if (too_many) {
    program.Return(kAccept);
  } else {
    program.Load(BPF_W, kLinkIndexAt);
    for (const ChangeFilter::Link& held : watched) {
      const int other = program.NewLabel();
      const std::uint32_t state =
          (held.up ? std::uint32_t{IFF_UP} : 0u) | (held.running ? std::uint32_t{IFF_RUNNING} : 0u);
      program.JumpIf(BPF_JEQ, AsLoaded32(static_cast<std::uint32_t>(held.index)), Assembler::kNext, other);
      program.Load(BPF_W, kLinkFlagsAt);
      program.Statement(BPF_ALU | BPF_AND | BPF_K, AsLoaded32(kState));
      // No report has all bits set: with the state unknown, every one passes.
      const int same = program.NewLabel();
      program.JumpIf(BPF_JEQ, held.state_known ? AsLoaded32(state) : 0xFFFFFFFFu, same, Assembler::kNext);
      program.Return(kAccept);
      program.Place(same);
      program.Return(kDrop);
      program.Place(other);
    }
    program.Return(kDrop);
  }
  // What names one of `indexes` passes, the rest is dropped.
  const auto pass_listed = [&](std::uint32_t index_at, const std::vector<int>& indexes) {
    if (indexes.size() > kMostFilteredLinks) {
      program.Return(kAccept);
      return;
    }
    program.Load(BPF_W, index_at);
    for (const int index : indexes) {
      program.JumpIf(BPF_JEQ, AsLoaded32(static_cast<std::uint32_t>(index)), Assembler::kNext, Assembler::kSkipOne);
      program.Return(kAccept);
    }
    program.Return(kDrop);
  };
  std::vector<int> watched_indexes;
  for (const ChangeFilter::Link& held : watched) watched_indexes.push_back(held.index);
  program.Place(removals);
  pass_listed(kLinkIndexAt, watched_indexes);
  if (links_that_matter) {
    program.Place(addresses);
    pass_listed(kAddressIndexAt, *links_that_matter);
  }
  return program.Finish();
}

}  // namespace sondel
