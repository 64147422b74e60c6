#include "capture/change_filter.h"

#include <algorithm>

namespace sondel {

std::vector<ChangeFilter::Link>::iterator ChangeFilter::Find(int index) {
  return std::find_if(links_.begin(), links_.end(), [index](const Link& link) { return link.index == index; });
}

bool ChangeFilter::CanChangeAddress(const AddressReport& report) {
  if (report.family != ReportedFamily::kIpv4) return false;
  if (Find(report.link) == links_.end()) links_.push_back(Link{report.link});
  return !report.secondary;
}

bool ChangeFilter::CanChangeAddress(const RouteReport& report) const {
  return report.family == ReportedFamily::kIpv4 && !report.local_table;
}

bool ChangeFilter::CanChangeAddress(const RuleReport& report) const { return report.family == ReportedFamily::kIpv4; }

bool ChangeFilter::CanChangeAddress(const NextHopReport&) const { return true; }

bool ChangeFilter::CanChangeAddress(const LinkReport& report) {
  const auto found = Find(report.link);
  if (found == links_.end()) return false;
  Link& link = *found;
  if (report.removed) {
    // The kernel switches a link off before it removes it, and reports that; one still on here missed the report.
    const bool counts = !link.state_known || (link.up && link.running);
    links_.erase(found);
    return counts;
  }
  const bool changed = !link.state_known || link.up != report.up || link.running != report.running;
  link = Link{report.link, true, report.up, report.running};
  return changed;
}

void ChangeFilter::ForgetStates() {
  for (Link& link : links_) link.state_known = false;
}

}  // namespace sondel
