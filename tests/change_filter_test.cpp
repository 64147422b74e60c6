#include "capture/change_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "capture/internet_address.h"
#include "winipcfg/system.h"

namespace sondel {
namespace {

// The watch knows the routes toward the address that the tool asks its route toward: the two programs share no code.
static_assert(kInternetAddress == winipcfg::kInternetAddress);

constexpr auto kIpv4 = ReportedFamily::kIpv4;
constexpr auto kOther = ReportedFamily::kOther;

TEST(ChangeFilter, AddressesRoutesRulesAndNextHopsByFamilyKindAndTable) {
  struct Case {
    std::string what;
    std::variant<AddressReport, RouteReport, RuleReport, NextHopReport> report;
    bool counts;
  };
  const std::vector<Case> cases{
      {"an IPv4 address", AddressReport{kIpv4, 2, false}, true},
      {"a secondary IPv4 address", AddressReport{kIpv4, 2, true}, false},
      {"an IPv6 address", AddressReport{kOther, 2, false}, false},
      {"a main-table IPv4 route", RouteReport{kIpv4, false}, true},
      {"a local-table IPv4 route", RouteReport{kIpv4, true}, false},
      {"an IPv6 route", RouteReport{kOther, false}, false},
      {"an IPv4 rule", RuleReport{kIpv4}, true},
      {"an IPv6 rule", RuleReport{kOther}, false},
      {"a next-hop object", NextHopReport{}, true},
  };
  for (const Case& c : cases) {
    ChangeFilter filter;
    const bool counts = std::visit([&](const auto& report) { return filter.CanChangeAddress(report); }, c.report);
    EXPECT_EQ(counts, c.counts) << c.what;
  }
}

TEST(ChangeFilter, ALinkCountsWhenItHoldsAnAddressAndItsStateChanges) {
  ChangeFilter filter;
  struct Step {
    std::string what;
    std::variant<AddressReport, LinkReport> report;
    bool counts;
  };
  const std::vector<Step> steps{
      {"a link that holds no address comes up", LinkReport{3, true, true, false}, false},
      {"an IPv6 address does not make a link matter", AddressReport{kOther, 3, false}, false},
      {"link 3 again, still without an IPv4 address", LinkReport{3, false, false, false}, false},
      {"link 2 gets an IPv4 address", AddressReport{kIpv4, 2, false}, true},
      {"its first state: the last one is not known", LinkReport{2, true, true, false}, true},
      {"the same state again (counters, a new name)", LinkReport{2, true, true, false}, false},
      {"its carrier goes", LinkReport{2, true, false, false}, true},
      {"its carrier comes back", LinkReport{2, true, true, false}, true},
      {"it is switched off", LinkReport{2, false, false, false}, true},
      {"removed while off", LinkReport{2, false, false, true}, false},
      {"a removed link is forgotten", LinkReport{2, true, true, false}, false},
      {"link 4 gets a secondary address only", AddressReport{kIpv4, 4, true}, false},
      {"link 4's first state", LinkReport{4, true, true, false}, true},
      {"link 4 removed while on", LinkReport{4, true, true, true}, true},
  };
  for (const Step& step : steps) {
    const bool counts = std::visit([&](const auto& report) { return filter.CanChangeAddress(report); }, step.report);
    EXPECT_EQ(counts, step.counts) << step.what;
  }
}

TEST(ChangeFilter, LostReportsMakeEveryLinksNextStateCount) {
  ChangeFilter filter;
  filter.CanChangeAddress(AddressReport{kIpv4, 5, false});
  filter.CanChangeAddress(AddressReport{kIpv4, 2, false});
  filter.CanChangeAddress(LinkReport{2, true, true, false});
  EXPECT_EQ(filter.LinksHoldingAddresses(),
            (std::vector<ChangeFilter::Link>{{5, false, false, false}, {2, true, true, true}}));
  ASSERT_FALSE(filter.CanChangeAddress(LinkReport{2, true, true, false}));

  filter.ForgetStates();
  EXPECT_TRUE(filter.CanChangeAddress(LinkReport{2, true, true, false}));
  EXPECT_FALSE(filter.CanChangeAddress(LinkReport{2, true, true, false}));
}

// eth0 (link 2) holds 198.51.100.2 and the default route leaves through it; eth1 (link 3) holds 203.0.113.1.
constexpr int kEth0 = 2, kEth1 = 3;
constexpr std::uint32_t kEth0Address = 0xC6336402, kEth1Address = 0xCB007101;

AddressReport Address(int link, std::uint32_t address, bool removed = false) {
  return AddressReport{kIpv4, link, false, address, removed};
}

RouteReport Route(std::uint32_t destination, int prefix_length, int link, bool removed = false) {
  RouteReport report{kIpv4, false, 254, destination, prefix_length};
  report.link = link;
  report.removed = removed;
  return report;
}

RouteReport Default(int link, std::uint32_t priority = 0, bool removed = false) {
  RouteReport report = Route(0, 0, link, removed);
  report.priority = priority;
  return report;
}

using Report = std::variant<AddressReport, RouteReport, RuleReport, NextHopReport, LinkReport>;

ChangeFilter WithWayOut(const std::vector<Report>& listed, bool routes_listed = true) {
  ChangeFilter filter;
  for (const Report& report :
       std::vector<Report>{Address(kEth0, kEth0Address), Address(kEth1, kEth1Address),
                           LinkReport{kEth0, true, true, false}, LinkReport{kEth1, true, true, false}}) {
    std::visit([&](const auto& r) { filter.CanChangeAddress(r); }, report);
  }
  for (const Report& report : listed) std::visit([&](const auto& r) { filter.CanChangeAddress(r); }, report);
  if (routes_listed) filter.RoutesListed();
  return filter;
}

TEST(ChangeFilter, WithAWayOutOnlyItsLinksCount) {
  const AddressReport other_added = Address(kEth1, 0xCB007109);
  struct Case {
    std::string what;
    std::vector<Report> listed;  // the routes as the system lists them
    bool routes_listed;
    Report report;
    bool counts;
  };
  const RouteReport prefix_route = Route(0xCB007100, 24, kEth1);
  RouteReport sourced = Default(kEth0);
  sourced.source = kEth1Address;
  RouteReport multipath = Default(0);
  RouteReport unreachable = Default(kEth0);
  unreachable.unicast = false;
  const std::vector<Case> cases{
      {"another link's address", {Default(kEth0)}, true, other_added, false},
      {"another link's address going", {Default(kEth0)}, true, Address(kEth1, kEth1Address, true), false},
      {"another link switched off", {Default(kEth0)}, true, LinkReport{kEth1, false, false, false}, false},
      {"another link's route", {Default(kEth0)}, true, prefix_route, false},
      {"the way out's link's address", {Default(kEth0)}, true, Address(kEth0, 0xC0000207), true},
      {"the way out's link loses its carrier", {Default(kEth0)}, true, LinkReport{kEth0, true, false, false}, true},
      {"a second way out", {Default(kEth0)}, true, Default(kEth1, 100), true},
      {"the way out going", {Default(kEth0)}, true, Default(kEth0, 0, true), true},
      {"a route toward the internet alone", {Default(kEth0)}, true, Route(0x08000000, 8, kEth1), true},
      {"a rule", {Default(kEth0)}, true, RuleReport{kIpv4}, true},
      {"a next hop", {Default(kEth0)}, true, NextHopReport{}, true},
      {"another link's address, that link a second way out",
       {Default(kEth0), Default(kEth1, 100)},
       true,
       other_added,
       true},
      {"another link's address, a way out in another table",
       {Default(kEth0),
        [] {
          RouteReport r = Default(kEth1);
          r.table = 100;
          return r;
        }()},
       true,
       other_added,
       true},
      {"another link's address, the way out's source on it", {sourced}, true, other_added, true},
      {"another link's address, the way out over several next hops", {multipath}, true, other_added, true},
      {"another link's address, the way out unreachable", {unreachable}, true, other_added, true},
      {"another link's address, the way out's link without an address",
       {Default(kEth0), Address(kEth0, kEth0Address, true)},
       true,
       other_added,
       true},
      {"another link's address, without a way out", {}, true, other_added, true},
      {"another link's route, without a way out", {}, true, prefix_route, true},
      {"another link's address, the routes not listed", {Default(kEth0)}, false, other_added, true},
  };
  for (const Case& c : cases) {
    ChangeFilter filter = WithWayOut(c.listed, c.routes_listed);
    const bool counts = std::visit([&](const auto& report) { return filter.CanChangeAddress(report); }, c.report);
    EXPECT_EQ(counts, c.counts) << c.what;
  }
}

TEST(ChangeFilter, TheWaysOutFollowTheirReports) {
  ChangeFilter filter = WithWayOut({Default(kEth0)});
  const AddressReport other = Address(kEth1, 0xCB007109);
  RouteReport replaced = Default(kEth1);
  replaced.replaced = true;
  struct Step {
    std::string what;
    Report report;
    bool counts;
  };
  const std::vector<Step> steps{
      {"another link's address", other, false},
      {"the way out replaced by one through eth1", replaced, true},
      {"eth1's address now", other, true},
      {"eth0's now", Address(kEth0, 0xC0000207), false},
      {"the way out through eth1 going", Default(kEth1, 0, true), true},
      {"without a way out, eth0's address", Address(kEth0, 0xC0000208), true},
      {"a way out through eth0 again", Default(kEth0), true},
      {"eth1's address again", Address(kEth1, 0xCB00710A), false},
      {"eth0 switched off: its routes go with it", LinkReport{kEth0, false, false, false}, true},
      {"eth1's address, no way out left", Address(kEth1, 0xCB00710B), true},
      {"eth0 on, a way out through it", LinkReport{kEth0, true, true, false}, true},
      {"the way out through eth0 back", Default(kEth0), true},
      {"a way out that went unseen going", Default(kEth1, 7, true), true},
      {"eth1's address, the ways out no longer known", Address(kEth1, 0xCB00710C), true},
  };
  for (const Step& step : steps) {
    const bool counts = std::visit([&](const auto& report) { return filter.CanChangeAddress(report); }, step.report);
    EXPECT_EQ(counts, step.counts) << step.what;
  }

  // A link left without an address loses its routes, and the kernel reports none of them going.
  filter = WithWayOut({Default(kEth0)});
  EXPECT_TRUE(filter.CanChangeAddress(Address(kEth0, kEth0Address, true)));
  EXPECT_TRUE(filter.CanChangeAddress(Address(kEth0, kEth0Address)));
  EXPECT_TRUE(filter.CanChangeAddress(Address(kEth1, 0xCB00710F))) << "no way out is left";

  // Lost reports: the ways out are forgotten until the routes are listed again.
  filter = WithWayOut({Default(kEth0)});
  filter.ForgetStates();
  EXPECT_TRUE(filter.CanChangeAddress(Address(kEth1, 0xCB00710D)));
  filter.CanChangeAddress(Default(kEth0));
  filter.RoutesListed();
  EXPECT_FALSE(filter.CanChangeAddress(Address(kEth1, 0xCB00710E)));
}

}  // namespace
}  // namespace sondel
