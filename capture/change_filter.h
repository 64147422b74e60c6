#pragma once

#include <cstddef>
#include <vector>

namespace sondel {

// The system's change reports in the few terms that decide whether the shown address can have changed. Each front
// end turns its system's reports into these; which of them lead to a refresh is decided here alone.
enum class ReportedFamily { kIpv4, kOther };

// An address added, removed or changed on link `link`.
struct AddressReport {
  ReportedFamily family = ReportedFamily::kOther;
  int link = 0;
  // An address beside a primary of the same subnet is never chosen as a source; when it is promoted, the promotion
  // is reported as an address of its own.
  bool secondary = false;
};

struct RouteReport {
  ReportedFamily family = ReportedFamily::kOther;
  // The kernel's local table holds the routes to the machine's own and broadcast addresses, which follow every
  // address change and never lead anywhere else.
  bool local_table = false;
};

// A routing rule added or removed: the kernel may now look the way to the internet up in another table.
struct RuleReport {
  ReportedFamily family = ReportedFamily::kOther;
};

// A next-hop object added, replaced or removed: the routes over it may lead out another way. Of any family, as an
// IPv4 route may go through an IPv6 next hop, and a group has none.
struct NextHopReport {};

// A link's state as reported, whatever else the report says (counters, a new name, a new hardware address).
struct LinkReport {
  int link = 0;
  bool up = false;       // switched on
  bool running = false;  // its carrier
  bool removed = false;
};

// Whether a report can change the address that the bar shows. A link going up or down matters only when it holds
// an IPv4 address; the filter learns which links do from the address reports, and remembers each such link's last
// state, so that a report that only repeats it is let go.
class ChangeFilter {
 public:
  bool CanChangeAddress(const AddressReport& report);
  bool CanChangeAddress(const RouteReport& report) const;
  bool CanChangeAddress(const RuleReport& report) const;
  bool CanChangeAddress(const NextHopReport& report) const;
  bool CanChangeAddress(const LinkReport& report);

  // The links whose state reports can matter, with their last state where it is known, for a system that
  // filters before the bar sees a report.
  struct Link {
    int index = 0;
    bool state_known = false;
    bool up = false;
    bool running = false;
    bool operator==(const Link&) const = default;
  };
  const std::vector<Link>& LinksHoldingAddresses() const { return links_; }
  // After reports were lost: forget every link's last state, so that the next report of each counts.
  void ForgetStates();

 private:
  std::vector<Link>::iterator Find(int index);

  // Only links that held an IPv4 address since the watch began; one that lost it stays, which costs a refresh at
  // most. A machine has few of them, so a list serves.
  std::vector<Link> links_;
};

}  // namespace sondel
