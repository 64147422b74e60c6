#include "frontend/qt/netlink_reports.h"

#include <gtest/gtest.h>
#include <linux/fib_rules.h>
#include <linux/if_addr.h>
#include <linux/nexthop.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "system/process_runner.h"
#include "system/unique_fd.h"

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

std::vector<char> Rule(std::uint16_t type, unsigned char family) {
  fib_rule_hdr body{};
  body.family = family;
  body.table = 100;
  body.action = FR_ACT_TO_TBL;
  return Message(type, body);
}

std::vector<char> NextHop(std::uint16_t type, unsigned char family) {
  nhmsg body{};
  body.nh_family = family;
  return Message(type, body);
}

struct Case {
  std::string what;
  std::vector<char> message;
  bool changes;
  bool passes_kernel;  // what the socket filter lets reach the bar: all that changes, and a removal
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
      {"addressed link: statistics or a new name only", Link(RTM_NEWLINK, kAddressedLink, on), false, false},
      {"addressed link removed while on", Link(RTM_DELLINK, kAddressedLink, on), true, true},
      {"addressed link as a bridge's port", Link(RTM_NEWLINK, kAddressedLink, 0, AF_BRIDGE), false, false},
      {"link without an address comes up", Link(RTM_NEWLINK, kBareLink, on), false, false},
      {"link without an address removed", Link(RTM_DELLINK, kBareLink, 0), false, false},
      {"IPv4 rule added", Rule(RTM_NEWRULE, AF_INET), true, true},
      {"IPv4 rule removed", Rule(RTM_DELRULE, AF_INET), true, true},
      {"IPv6 rule added", Rule(RTM_NEWRULE, AF_INET6), false, false},
      {"next-hop object replaced", NextHop(RTM_NEWNEXTHOP, AF_INET), true, true},
      {"IPv6 next-hop object removed", NextHop(RTM_DELNEXTHOP, AF_INET6), true, true},
      {"neighbour entry", Message(RTM_NEWNEIGH, ndmsg{}), false, false},
  };
}

// The filter as it stands once the addressed link's address and, unless told otherwise, its state (on, with
// carrier) are known.
ChangeFilter Learned(bool state_known = true) {
  ChangeFilter filter;
  filter.CanChangeAddress(AddressReport{ReportedFamily::kIpv4, kAddressedLink, false});
  if (state_known) filter.CanChangeAddress(LinkReport{kAddressedLink, true, true, false});
  return filter;
}

// What the kernel lets through a socket filter: a datagram socket runs it on what it receives as a netlink socket
// does, over the same bytes.
class KernelFilter {
 public:
  explicit KernelFilter(const ChangeFilter& filter) {
    int ends[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, ends), 0);
    sender_ = UniqueFd(ends[0]);
    receiver_ = UniqueFd(ends[1]);
    std::vector<sock_filter> program = ReportFilterProgram(filter.LinksHoldingAddresses());
    const sock_fprog attached{static_cast<unsigned short>(program.size()), program.data()};
    attached_ = setsockopt(receiver_.get(), SOL_SOCKET, SO_ATTACH_FILTER, &attached, sizeof attached) == 0;
    EXPECT_TRUE(attached_) << "the kernel refused the filter: " << std::strerror(errno);
  }

  bool attached() const { return attached_; }

  // Whether `message` passes, whole.
  bool Passes(const std::vector<char>& message) {
    EXPECT_EQ(send(sender_.get(), message.data(), message.size(), 0), static_cast<ssize_t>(message.size()));
    std::vector<char> got(message.size() + 16);
    const ssize_t received = recv(receiver_.get(), got.data(), got.size(), MSG_DONTWAIT);
    if (received > 0) {
      EXPECT_EQ(received, static_cast<ssize_t>(message.size())) << "cut short";
    }
    return received > 0;
  }

 private:
  UniqueFd sender_;
  UniqueFd receiver_;
  bool attached_ = false;
};

TEST(NetlinkReports, EachMessageChangesTheAddressOrNot) {
  for (const Case& c : Cases()) {
    ChangeFilter filter = Learned();
    EXPECT_EQ(CanChangeAddress(*reinterpret_cast<const nlmsghdr*>(c.message.data()), filter), c.changes) << c.what;
  }
}

TEST(NetlinkReports, TheKernelFilterPassesWhatCanChangeAndDropsTheRest) {
  KernelFilter kernel(Learned());
  ASSERT_TRUE(kernel.attached());
  for (const Case& c : Cases()) EXPECT_EQ(kernel.Passes(c.message), c.passes_kernel) << c.what;
}

TEST(NetlinkReports, UntilALinksStateIsKnownTheKernelPassesEachOfItsReports) {
  KernelFilter kernel(Learned(false));
  ASSERT_TRUE(kernel.attached());
  EXPECT_TRUE(kernel.Passes(Link(RTM_NEWLINK, kAddressedLink, IFF_UP | IFF_RUNNING)));
  EXPECT_TRUE(kernel.Passes(Link(RTM_NEWLINK, kAddressedLink, 0)));
  EXPECT_FALSE(kernel.Passes(Link(RTM_NEWLINK, kBareLink, IFF_UP | IFF_RUNNING)));
}

// The watch's socket, joined to its groups and behind its kernel filter, in a network namespace of the test's own:
// what `ip` changes there reaches it, or not, and counts, or not.
class WatchedNamespace : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "a network namespace of the test's own needs root";
    ASSERT_EQ(unshare(CLONE_NEWNET), 0) << std::strerror(errno);
    // eth0 with its address and its default route, as the bar's namespace in the end-to-end tests has.
    Ip({"link", "set", "lo", "up"});
    Ip({"link", "add", "eth0", "type", "veth", "peer", "name", "eth0p"});
    Ip({"address", "add", "198.51.100.2/24", "dev", "eth0"});
    Ip({"link", "set", "eth0p", "up"});
    Ip({"link", "set", "eth0", "up"});
    Ip({"route", "add", "default", "via", "198.51.100.1"});
  }

  static void Ip(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), SONDEL_IP);
    ASSERT_TRUE(RunAndWait(arguments, std::chrono::seconds(10))) << arguments[1] << " " << arguments[2];
  }

  // eth1: another link, up, that holds no address yet.
  static void AddOtherLink() {
    Ip({"link", "add", "eth1", "type", "veth", "peer", "name", "eth1p"});
    Ip({"link", "set", "eth1p", "up"});
    Ip({"link", "set", "eth1", "up"});
  }

  // Starts watching as the bar's watch does.
  void Watch() {
    watch_.emplace();
    ASSERT_TRUE(*watch_);
    EXPECT_FALSE(watch_->Start());
  }

  struct Step {
    std::vector<std::string> change;
    bool counts;
  };
  // Each change counts or not; one that does not never reaches the watch, kept in the kernel by its filter. The
  // kernel reports a change before the call that made it returns, so `ip` having ended, its reports are there.
  void Follow(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      Ip(step.change);
      std::string command = "ip";
      for (const std::string& word : step.change) command += " " + word;
      pollfd readable{watch_->Descriptor(), POLLIN, 0};
      const bool reached = poll(&readable, 1, 0) == 1;
      EXPECT_EQ(watch_->Drain(), step.counts) << command;
      EXPECT_TRUE(step.counts || !reached) << command << " woke the watch";
    }
  }

  // Made once the test is in its namespace.
  std::optional<ReportWatch> watch_;
};

TEST_F(WatchedNamespace, RulesAndNextHopsReachTheWatchAndCount) {
  // Routes over next-hop objects are reported as such only, with no route of the old kind beside them.
  std::ofstream("/proc/sys/net/ipv4/nexthop_compat_mode") << "0\n";
  Ip({"nexthop", "add", "id", "1", "via", "198.51.100.1", "dev", "eth0"});
  Ip({"route", "add", "default", "nhid", "1", "table", "100"});
  Watch();
  Follow({
      {{"rule", "add", "from", "all", "lookup", "100", "pref", "100"}, true},
      {{"nexthop", "replace", "id", "1", "via", "198.51.100.3", "dev", "eth0"}, true},
      {{"rule", "del", "pref", "100"}, true},
      {{"-6", "rule", "add", "from", "all", "lookup", "100", "pref", "100"}, false},
      {{"address", "add", "2001:db8::2/64", "dev", "eth0", "nodad"}, false},
  });
}

TEST_F(WatchedNamespace, WithADefaultRouteOnlyItsLinkCounts) {
  AddOtherLink();
  Watch();
  Follow({
      {{"address", "add", "203.0.113.9/24", "dev", "eth1"}, false},
      {{"address", "del", "203.0.113.9/24", "dev", "eth1"}, false},
      {{"address", "add", "203.0.113.9/24", "dev", "eth1"}, false},
      {{"link", "set", "eth1", "down"}, false},
      {{"link", "set", "eth1", "up"}, false},
      {{"address", "add", "192.0.2.7/24", "dev", "eth0"}, true},
      {{"route", "add", "default", "via", "203.0.113.1", "metric", "100"}, true},
      {{"address", "add", "203.0.113.10/24", "dev", "eth1"}, false},
      {{"address", "add", "192.0.2.9/24", "dev", "eth1"}, true},
      {{"route", "del", "default", "via", "203.0.113.1", "metric", "100"}, true},
      {{"address", "del", "192.0.2.9/24", "dev", "eth1"}, false},
      {{"link", "set", "eth0", "down"}, true},
      {{"address", "add", "192.0.2.9/24", "dev", "eth1"}, true},
  });
}

TEST_F(WatchedNamespace, OnceTheWayOutGoesEveryLinkCountsAgain) {
  AddOtherLink();
  Watch();
  Follow({
      // Kept in the kernel, as eth1 could not change the address then.
      {{"address", "add", "203.0.113.9/24", "dev", "eth1"}, false},
      // With eth0 off goes its default route: eth1's address is now the first one up.
      {{"link", "set", "eth0", "down"}, true},
      {{"link", "set", "eth1", "down"}, true},
  });
}

}  // namespace
}  // namespace sondel
