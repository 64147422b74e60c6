#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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
  std::uint32_t address = 0;  // IPv4, in host order
  bool removed = false;
};

struct RouteReport {
  ReportedFamily family = ReportedFamily::kOther;
  // The kernel's local table holds the routes to the machine's own and broadcast addresses, which follow every
  // address change and never lead anywhere else.
  bool local_table = false;
  // What tells one route from another in its table, and where it leads: its own link (0 for none of its own, as a
  // route over several next hops or a next-hop object has), and the source it names (0 for none). A system that
  // reports less leaves these as they are, and its reports all count.
  std::uint32_t table = 0;
  std::uint32_t destination = 0;  // in host order
  int prefix_length = 0;
  std::uint32_t priority = 0;
  int tos = 0;
  bool unicast = true;  // not a blackhole, unreachable, prohibit or throw route
  int link = 0;
  std::uint32_t source = 0;
  bool removed = false;
  bool replaced = false;  // it took the place of the table's route to the same destination, tos and priority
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
//
// Once the system has listed its routes, the filter also knows the ways out: the routes, in any table, toward the
// internet (kInternetAddress). While each of them leads out through a link of its own that holds an IPv4 address,
// the address shown is that route's source, and only the links that the ways out go through or take their source
// from can change it: an address or a state of another link, or a route that does not lead to the internet, counts
// no more. A way out appearing or going, a rule and a next hop count always; without a way out, all is as before.
class ChangeFilter {
 public:
  bool CanChangeAddress(const AddressReport& report);
  bool CanChangeAddress(const RouteReport& report);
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
  // While the ways out are settled, the links whose addresses and states can change the address: theirs, and those
  // that hold their sources. Empty otherwise, when every link that holds an address can.
  std::optional<std::vector<int>> LinksThatMatter() const;
  // The system has listed its routes, each given to the filter as a report: from now on the ways out are known.
  void RoutesListed() { routes_known_ = true; }
  // After reports were lost: forget every link's last state, so that the next report of each counts, and the ways
  // out until the routes are listed again.
  void ForgetStates();

 private:
  struct HeldAddress {
    int link = 0;
    std::uint32_t address = 0;
  };

  std::vector<Link>::iterator Find(int index);
  bool Holds(int link) const;
  // Whether the ways out are known and each leads out through a link that holds an address; then the links that
  // can change the address are theirs and those that hold their sources.
  bool WaysOutSettled() const;
  bool Matters(int link) const;
  // Whether a change on `link` can move the address, before and after `change` has been learnt.
  template <typename Change>
  bool CountsOn(int link, Change change);

  // Only links that held an IPv4 address since the watch began; one that lost it stays, which costs a refresh at
  // most. A machine has few of them, so a list serves.
  std::vector<Link> links_;
  std::vector<HeldAddress> addresses_;
  std::vector<RouteReport> ways_out_;
  bool routes_known_ = false;
};

}  // namespace sondel
