#include "capture/change_filter.h"

#include <algorithm>

#include "capture/internet_address.h"

namespace sondel {
namespace {

bool LeadsToTheInternet(const RouteReport& route) {
  if (route.prefix_length <= 0) return true;
  if (route.prefix_length >= 32) return route.destination == kInternetAddress;
  const std::uint32_t mask = ~std::uint32_t{0} << (32 - route.prefix_length);
  return (route.destination & mask) == (kInternetAddress & mask);
}

// One route in its table: the kernel tells routes apart by these, and replaces one by another of the same.
bool SameKey(const RouteReport& a, const RouteReport& b) {
  return a.table == b.table && a.destination == b.destination && a.prefix_length == b.prefix_length &&
         a.priority == b.priority && a.tos == b.tos;
}

bool SameRoute(const RouteReport& a, const RouteReport& b) {
  return SameKey(a, b) && a.link == b.link && a.unicast == b.unicast && a.source == b.source;
}

}  // namespace

std::vector<ChangeFilter::Link>::iterator ChangeFilter::Find(int index) {
  return std::find_if(links_.begin(), links_.end(), [index](const Link& link) { return link.index == index; });
}

bool ChangeFilter::Holds(int link) const {
  return std::any_of(addresses_.begin(), addresses_.end(),
                     [link](const HeldAddress& held) { return held.link == link; });
}

bool ChangeFilter::WaysOutSettled() const {
  if (!routes_known_ || ways_out_.empty()) return false;
  return std::all_of(ways_out_.begin(), ways_out_.end(), [this](const RouteReport& way) {
    if (!way.unicast || way.link == 0 || !Holds(way.link)) return false;
    // A source held nowhere is one the kernel is about to drop with its route.
    return way.source == 0 || std::any_of(addresses_.begin(), addresses_.end(),
                                          [&](const HeldAddress& held) { return held.address == way.source; });
  });
}

bool ChangeFilter::Matters(int link) const {
  return std::any_of(ways_out_.begin(), ways_out_.end(), [&](const RouteReport& way) {
    if (way.link == link) return true;
    return way.source != 0 && std::any_of(addresses_.begin(), addresses_.end(), [&](const HeldAddress& held) {
             return held.link == link && held.address == way.source;
           });
  });
}

std::optional<std::vector<int>> ChangeFilter::LinksThatMatter() const {
  if (!WaysOutSettled()) return std::nullopt;
  std::vector<int> links;
  for (const Link& link : links_) {
    if (Matters(link.index)) links.push_back(link.index);
  }
  return links;
}

template <typename Change>
bool ChangeFilter::CountsOn(int link, Change change) {
  const bool before = !WaysOutSettled() || Matters(link);
  change();
  return before || !WaysOutSettled() || Matters(link);
}

bool ChangeFilter::CanChangeAddress(const AddressReport& report) {
  if (report.family != ReportedFamily::kIpv4) return false;
  if (Find(report.link) == links_.end()) links_.push_back(Link{report.link});
  const bool counts = CountsOn(report.link, [&] {
    const auto held = std::find_if(addresses_.begin(), addresses_.end(), [&](const HeldAddress& address) {
      return address.link == report.link && address.address == report.address;
    });
    if (!report.removed) {
      if (held == addresses_.end()) addresses_.push_back(HeldAddress{report.link, report.address});
      return;
    }
    if (held != addresses_.end()) addresses_.erase(held);
    // The kernel drops, unreported, the routes of a link left without an address, and those whose source is gone.
    const bool source_gone = std::none_of(addresses_.begin(), addresses_.end(),
                                          [&](const HeldAddress& other) { return other.address == report.address; });
    std::erase_if(ways_out_, [&](const RouteReport& way) {
      return (way.link == report.link && !Holds(report.link)) || (source_gone && way.source == report.address);
    });
  });
  return counts && !report.secondary;
}

bool ChangeFilter::CanChangeAddress(const RouteReport& report) {
  if (report.family != ReportedFamily::kIpv4 || report.local_table) return false;
  if (!LeadsToTheInternet(report)) return !WaysOutSettled();
  if (report.removed) {
    auto gone = std::find_if(ways_out_.begin(), ways_out_.end(),
                             [&](const RouteReport& way) { return SameRoute(way, report); });
    if (gone == ways_out_.end()) {
      gone = std::find_if(ways_out_.begin(), ways_out_.end(),
                          [&](const RouteReport& way) { return SameKey(way, report); });
    }
    // A way out that went unseen: what is left is not known.
    if (gone == ways_out_.end()) {
      routes_known_ = false;
    } else {
      ways_out_.erase(gone);
    }
    return true;
  }
  if (report.replaced) {
    const auto replaced =
        std::find_if(ways_out_.begin(), ways_out_.end(), [&](const RouteReport& way) { return SameKey(way, report); });
    if (replaced != ways_out_.end()) ways_out_.erase(replaced);
  }
  if (std::none_of(ways_out_.begin(), ways_out_.end(),
                   [&](const RouteReport& way) { return SameRoute(way, report); })) {
    ways_out_.push_back(report);
  }
  return true;
}

bool ChangeFilter::CanChangeAddress(const RuleReport& report) const { return report.family == ReportedFamily::kIpv4; }

bool ChangeFilter::CanChangeAddress(const NextHopReport&) const { return true; }

bool ChangeFilter::CanChangeAddress(const LinkReport& report) {
  const auto found = Find(report.link);
  if (found == links_.end()) return false;
  bool changed = false;
  const bool counts = CountsOn(report.link, [&] {
    Link& link = *found;
    // A link switched off or removed loses its routes, and the kernel reports none of them going.
    if (report.removed || !report.up) {
      std::erase_if(ways_out_, [&](const RouteReport& way) { return way.link == report.link; });
    }
    if (report.removed) {
      // The kernel switches a link off before it removes it, and reports that; one still on here missed the report.
      changed = !link.state_known || (link.up && link.running);
      std::erase_if(addresses_, [&](const HeldAddress& held) { return held.link == report.link; });
      links_.erase(found);
      return;
    }
    changed = !link.state_known || link.up != report.up || link.running != report.running;
    link = Link{report.link, true, report.up, report.running};
  });
  return changed && counts;
}

void ChangeFilter::ForgetStates() {
  for (Link& link : links_) link.state_known = false;
  ways_out_.clear();
  routes_known_ = false;
}

}  // namespace sondel
