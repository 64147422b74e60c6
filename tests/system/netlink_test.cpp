// The routing socket's routine against the real kernel, in a network namespace of the test's own: a dump in many
// parts, one that a change cuts into asked again, lost reports, the kernel's error replies, and answers told from
// reports and from other senders. Documentation addresses only.

#include "system/netlink.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/if_addr.h>
#include <net/if.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace sondel {
namespace {

constexpr int kLoopback = 1;
constexpr int kTimeoutMilliseconds = 2000;
constexpr std::array<unsigned, 1> kAddressReports{RTNLGRP_IPV4_IFADDR};

class NetlinkTest : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "a network namespace of the test's own needs root";
    // The namespace holds only its loopback link, down, with no address; each test gets a new one.
    ASSERT_EQ(unshare(CLONE_NEWNET), 0) << std::strerror(errno);
  }

  // 198.51.100.1 and on, then 203.0.113.1 and on: `count` addresses at most 508.
  static std::uint32_t NthAddress(int n) {
    return n < 254 ? 0xC6336400u + static_cast<std::uint32_t>(n + 1)
                   : 0xCB007100u + static_cast<std::uint32_t>(n - 253);
  }

  static Netlink::Answer AddAddress(Netlink& netlink, std::uint32_t address, int link = kLoopback) {
    auto request = MakeNetlinkRequest<ifaddrmsg>(RTM_NEWADDR, NLM_F_ACK | NLM_F_CREATE | NLM_F_EXCL);
    request.message.ifa_family = AF_INET;
    request.message.ifa_prefixlen = 32;
    request.message.ifa_index = static_cast<std::uint32_t>(link);
    const std::uint32_t value = htonl(address);
    AddAttribute(request, IFA_LOCAL, &value, sizeof value);
    AddAttribute(request, IFA_ADDRESS, &value, sizeof value);
    return netlink.Ask(request.header, [](const nlmsghdr&) {});
  }

  void AddAddresses(int count) {
    Netlink changer(4096, kTimeoutMilliseconds);
    for (int n = 0; n < count; ++n) ASSERT_EQ(AddAddress(changer, NthAddress(n)).outcome, Netlink::Outcome::kWhole);
  }

  // The IPv4 addresses that one dump lists.
  static Netlink::Answer DumpAddresses(Netlink& netlink, int& listed, const Netlink::OnMessage& on_report = {}) {
    auto request = MakeNetlinkRequest<ifaddrmsg>(RTM_GETADDR, NLM_F_DUMP);
    request.message.ifa_family = AF_INET;
    listed = 0;
    return netlink.Ask(
        request.header, [&](const nlmsghdr& header) { listed += header.nlmsg_type == RTM_NEWADDR ? 1 : 0; }, on_report);
  }
};

TEST_F(NetlinkTest, ADumpInManyPartsComesWholeToItsEnd) {
  AddAddresses(400);
  // Some forty addresses fit in one part of 4 KiB.
  Netlink netlink(4096, kTimeoutMilliseconds);
  int listed = 0;
  const Netlink::Answer answer = DumpAddresses(netlink, listed);
  EXPECT_EQ(answer.outcome, Netlink::Outcome::kWhole);
  EXPECT_EQ(listed, 400);
  // The socket serves the next question as well.
  EXPECT_EQ(DumpAddresses(netlink, listed).outcome, Netlink::Outcome::kWhole);
  EXPECT_EQ(listed, 400);
}

TEST_F(NetlinkTest, ADumpThatAChangeCutIntoIsAskedAgainWithinTheBound) {
  AddAddresses(200);
  Netlink netlink(4096, kTimeoutMilliseconds);
  Netlink changer(4096, kTimeoutMilliseconds);
  int held = 200;
  struct Case {
    std::string what;
    int lists_changed;
    Netlink::Outcome outcome;
    int attempts;
  };
  for (const Case& c : {Case{"a change while the first list is read", 1, Netlink::Outcome::kWhole, 2},
                        Case{"a change while each list is read", 3, Netlink::Outcome::kCut, 3}}) {
    int attempts = 0;
    int listed = 0;
    const Netlink::Outcome outcome = ListWhole(3, [&] {
      ++attempts;
      auto request = MakeNetlinkRequest<ifaddrmsg>(RTM_GETADDR, NLM_F_DUMP);
      request.message.ifa_family = AF_INET;
      listed = 0;
      return netlink
          .Ask(request.header,
               [&](const nlmsghdr&) {
                 // The first part is read: an address added now cuts into the parts still to come.
                 if (listed++ == 0 && attempts <= c.lists_changed) {
                   EXPECT_EQ(AddAddress(changer, NthAddress(held++)).outcome, Netlink::Outcome::kWhole);
                 }
               })
          .outcome;
    });
    EXPECT_EQ(outcome, c.outcome) << c.what;
    EXPECT_EQ(attempts, c.attempts) << c.what;
    if (outcome == Netlink::Outcome::kWhole) {
      EXPECT_EQ(listed, held) << c.what;
    }
  }
}

TEST_F(NetlinkTest, LostReportsAreToldAndTheSocketGoesOn) {
  Netlink watch(4096, kTimeoutMilliseconds, kAddressReports);
  ASSERT_TRUE(watch);
  // The smallest queue the kernel allows holds a few reports.
  const int smallest = 1;
  ASSERT_EQ(setsockopt(watch.Descriptor(), SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest), 0);
  AddAddresses(100);
  int reports = 0;
  EXPECT_TRUE(watch.ReadReports([&](const nlmsghdr& header) { reports += header.nlmsg_type == RTM_NEWADDR; }));
  EXPECT_LT(reports, 100);
  // Nothing lost since: the next change is read as it came.
  Netlink changer(4096, kTimeoutMilliseconds);
  ASSERT_EQ(AddAddress(changer, NthAddress(300)).outcome, Netlink::Outcome::kWhole);
  reports = 0;
  EXPECT_FALSE(watch.ReadReports([&](const nlmsghdr& header) { reports += header.nlmsg_type == RTM_NEWADDR; }));
  EXPECT_EQ(reports, 1);
}

TEST_F(NetlinkTest, TheKernelsErrorRepliesFailTheQuestion) {
  Netlink netlink(4096, kTimeoutMilliseconds);
  ASSERT_EQ(AddAddress(netlink, NthAddress(0)).outcome, Netlink::Outcome::kWhole);
  struct Case {
    std::string what;
    int link;
    int error;
  };
  for (const Case& c : {Case{"an address on a link that does not exist", 999, ENODEV},
                        Case{"an address that is there already", kLoopback, EEXIST}}) {
    const Netlink::Answer answer = AddAddress(netlink, NthAddress(0), c.link);
    EXPECT_EQ(answer.outcome, Netlink::Outcome::kFailed) << c.what;
    EXPECT_EQ(answer.error, c.error) << c.what << ": " << std::strerror(answer.error);
  }
  // A route query answered with an error: no route toward the internet in a namespace without one.
  auto route = MakeNetlinkRequest<rtmsg>(RTM_GETROUTE, 0);
  route.message.rtm_family = AF_INET;
  route.message.rtm_dst_len = 32;
  const std::uint32_t destination = htonl(0x08080808);
  AddAttribute(route, RTA_DST, &destination, sizeof destination);
  bool answered = false;
  const Netlink::Answer answer = netlink.Ask(route.header, [&](const nlmsghdr&) { answered = true; });
  EXPECT_EQ(answer.outcome, Netlink::Outcome::kFailed);
  EXPECT_EQ(answer.error, ENETUNREACH);
  EXPECT_FALSE(answered);
}

TEST_F(NetlinkTest, TheAnswerIsToldFromReportsAndFromOtherSenders) {
  AddAddresses(50);
  Netlink watch(4096, kTimeoutMilliseconds, kAddressReports);
  ASSERT_TRUE(watch);
  Netlink changer(4096, kTimeoutMilliseconds);
  ASSERT_EQ(AddAddress(changer, NthAddress(100)).outcome, Netlink::Outcome::kWhole);

  // Another program sends the watch an end of dump under the sequence number its next question will carry.
  sockaddr_nl own{};
  socklen_t own_size = sizeof own;
  ASSERT_EQ(getsockname(watch.Descriptor(), reinterpret_cast<sockaddr*>(&own), &own_size), 0);
  nlmsghdr forged{};
  forged.nlmsg_len = NLMSG_LENGTH(sizeof(int));
  forged.nlmsg_type = NLMSG_DONE;
  forged.nlmsg_seq = 1;
  forged.nlmsg_pid = own.nl_pid;
  std::vector<char> bytes(forged.nlmsg_len);
  std::memcpy(bytes.data(), &forged, sizeof forged);
  sockaddr_nl to{};
  to.nl_family = AF_NETLINK;
  to.nl_pid = own.nl_pid;
  ASSERT_EQ(sendto(changer.Descriptor(), bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
            static_cast<ssize_t>(bytes.size()));

  int listed = 0;
  int reports = 0;
  const Netlink::Answer answer =
      DumpAddresses(watch, listed, [&](const nlmsghdr& header) { reports += header.nlmsg_type == RTM_NEWADDR; });
  EXPECT_EQ(answer.outcome, Netlink::Outcome::kWhole);
  EXPECT_EQ(listed, 51);
  EXPECT_EQ(reports, 1);
}

}  // namespace
}  // namespace sondel
