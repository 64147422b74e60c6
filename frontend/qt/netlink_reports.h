#pragma once

#include <linux/filter.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <array>
#include <optional>
#include <vector>

#include "capture/change_filter.h"
#include "system/netlink.h"

namespace sondel {

// The kernel's report groups that the address watch joins: links, IPv4 addresses, routes and rules, and next-hop
// objects.
inline constexpr std::array<unsigned, 5> kReportGroups{RTNLGRP_LINK, RTNLGRP_IPV4_IFADDR, RTNLGRP_IPV4_ROUTE,
                                                       RTNLGRP_IPV4_RULE, RTNLGRP_NEXTHOP};

// Whether one message of the kernel's routing reports can change the shown address, by the core's rule; it keeps
// `filter` up to date with the links and states it reports.
bool CanChangeAddress(const nlmsghdr& message, ChangeFilter& filter);

// Lists the IPv4 addresses, the links and the IPv4 routes of every table into `filter`, each as its report would
// teach it, over `netlink` before any socket filter is attached; true when a report that came meanwhile can change
// the address, or a list that changes kept cutting into was taken as it came. Routes listed whole make the ways out
// known.
bool ListInto(Netlink& netlink, ChangeFilter& filter);

// A socket filter that drops in the kernel what the rule above would let go: other families, secondary addresses,
// local-table routes, rules of other families, reports of links that hold no IPv4 address, and of those that do,
// reports of the state last known (`links`, as the filter holds them). While the ways out are settled
// (`links_that_matter`), also addresses and states of other links, and routes that do not lead to the internet. What
// it passes is parsed by the rule above.
std::vector<sock_filter> ReportFilterProgram(const std::vector<ChangeFilter::Link>& links,
                                             const std::optional<std::vector<int>>& links_that_matter = std::nullopt);

// The kernel's routing reports read by the core's rule, without Qt: a socket joined to kReportGroups, the lists the
// rule learns from, and the socket filter that keeps the rest in the kernel, set anew as the rule learns.
class ReportWatch {
 public:
  // Joins the groups at once, so that a change from now on is reported; nothing is read yet.
  ReportWatch();

  explicit operator bool() const { return static_cast<bool>(netlink_); }
  int Descriptor() const { return netlink_.Descriptor(); }

  // Lists what the rule learns from and sets the socket filter; true when a change came meanwhile.
  bool Start();
  // Reads every report that came, without waiting; true when one can change the address.
  bool Drain();

 private:
  // Lists everything again, the socket filter off while the lists are read (their ends would not pass it).
  void Relist();
  // Tells the kernel which reports to keep from the bar, when what the rule would let go is other than it was told.
  void UpdateKernelFilter();

  Netlink netlink_;
  ChangeFilter filter_;
  std::vector<ChangeFilter::Link> filtered_links_;
  std::optional<std::vector<int>> filtered_matter_;
  bool kernel_filtered_ = false;
};

}  // namespace sondel
