#pragma once

#include <linux/filter.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <array>
#include <vector>

#include "capture/change_filter.h"

namespace sondel {

// The kernel's report groups that the address watch joins: links, IPv4 addresses, routes and rules, and next-hop
// objects.
inline constexpr std::array<unsigned, 5> kReportGroups{RTNLGRP_LINK, RTNLGRP_IPV4_IFADDR, RTNLGRP_IPV4_ROUTE,
                                                       RTNLGRP_IPV4_RULE, RTNLGRP_NEXTHOP};

// Whether one message of the kernel's routing reports can change the shown address, by the core's rule; it keeps
// `filter` up to date with the links and states it reports.
bool CanChangeAddress(const nlmsghdr& message, ChangeFilter& filter);

// A socket filter that drops in the kernel what the rule above would let go: other families, secondary addresses,
// local-table routes, rules of other families, reports of links that hold no IPv4 address, and of those that do,
// reports of the state last known (`links`, as the filter holds them). What it passes is parsed by the rule above.
std::vector<sock_filter> ReportFilterProgram(const std::vector<ChangeFilter::Link>& links);

}  // namespace sondel
