#include "capture/change_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace sondel {
namespace {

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

}  // namespace
}  // namespace sondel
