#include "capture/change_filter.h"

#include <algorithm>

namespace sondel {

bool ChangeFilter::CanChangeAddress(const AddressReport& report) {
  if (report.family != ReportedFamily::kIpv4) return false;
  links_.try_emplace(report.link);
  return !report.secondary;
}

bool ChangeFilter::CanChangeAddress(const RouteReport& report) const {
  return report.family == ReportedFamily::kIpv4 && !report.local_table;
}

bool ChangeFilter::CanChangeAddress(const LinkReport& report) {
  const auto found = links_.find(report.link);
  if (found == links_.end()) return false;
  Link& link = found->second;
  if (report.removed) {
    // The kernel switches a link off before it removes it, and reports that; one still on here missed the report.
    const bool counts = !link.state_known || (link.up && link.running);
    links_.erase(found);
    return counts;
  }
  const bool changed = !link.state_known || link.up != report.up || link.running != report.running;
  link = Link{true, report.up, report.running};
  return changed;
}

std::vector<int> ChangeFilter::LinksHoldingAddresses() const {
  std::vector<int> held;
  held.reserve(links_.size());
  for (const auto& [index, link] : links_) held.push_back(index);
  std::sort(held.begin(), held.end());
  return held;
}

void ChangeFilter::ForgetStates() {
  for (auto& [index, link] : links_) link.state_known = false;
}

}  // namespace sondel
