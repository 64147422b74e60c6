#include "frontend/qt/address_watch.h"

#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <QSocketNotifier>

#include "frontend/qt/netlink_reports.h"

namespace sondel {
namespace {

// The kernel lists a few addresses and links in microseconds; a bound keeps a wedged kernel from holding the bar.
constexpr int kListMilliseconds = 1000;
// A report is a few hundred bytes; a list comes in parts of this size.
constexpr std::size_t kBufferSize = 8192;
// A list that changes keep cutting into is taken as it came after this many tries: a report of each change follows.
constexpr int kListAttempts = 3;

}  // namespace

AddressWatch::AddressWatch(std::function<void()> changed, QObject* parent)
    : QObject(parent), changed_(std::move(changed)), netlink_(kBufferSize, kListMilliseconds, kReportGroups) {}

void AddressWatch::Start() {
  if (!netlink_ || notifier_ != nullptr) return;
  // Subscribed first, listed next: an address added meanwhile is in the list or in a report, or both.
  const bool changed_meanwhile = ListAddresses();
  UpdateKernelFilter();
  notifier_ = new QSocketNotifier(netlink_.Descriptor(), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &AddressWatch::Drain);
  if (changed_meanwhile && changed_) changed_();
}

// The notifier goes before the socket that it watches.
AddressWatch::~AddressWatch() { delete notifier_; }

bool AddressWatch::ListAddresses() {
  // The addresses first, which tell the links that matter; then the links, which tell those links' states.
  const bool addresses_changed = List(RTM_GETADDR, AF_INET);
  const bool links_changed = List(RTM_GETLINK, AF_UNSPEC);
  return addresses_changed || links_changed;
}

bool AddressWatch::List(std::uint16_t type, unsigned char family) {
  auto request = MakeNetlinkRequest<ifinfomsg>(type, NLM_F_DUMP);
  // ifa_family and ifi_family are both the message's first byte.
  static_assert(sizeof(ifinfomsg) >= sizeof(ifaddrmsg));
  request.message.ifi_family = family;
  if (type == RTM_GETLINK) {
    // The links' counters are of no use here, and leaving them out spares the kernel most of the dump's work.
    const std::uint32_t no_statistics = RTEXT_FILTER_SKIP_STATS;
    AddAttribute(request, IFLA_EXT_MASK, &no_statistics, sizeof no_statistics);
  }
  bool changed = false;
  const auto on_report = [&](const nlmsghdr& header) {
    if (CanChangeAddress(header, filter_)) changed = true;
  };
  // The list's own entries teach the filter; only a report can be a change, or a list cut by one.
  const Netlink::Outcome outcome = ListWhole(kListAttempts, [&] {
    const Netlink::Answer answer = netlink_.Ask(
        request.header, [&](const nlmsghdr& header) { CanChangeAddress(header, filter_); }, on_report);
    if (answer.reports_lost) changed = true;
    return answer.outcome;
  });
  return changed || outcome != Netlink::Outcome::kWhole;
}

void AddressWatch::UpdateKernelFilter() {
  std::vector<ChangeFilter::Link> links = filter_.LinksHoldingAddresses();
  if (kernel_filtered_ && links == filtered_links_) return;
  std::vector<sock_filter> program = ReportFilterProgram(links);
  const sock_fprog attached{static_cast<unsigned short>(program.size()), program.data()};
  // Without it (a kernel or sandbox that refuses socket filters) every report reaches the rule, which still decides.
  kernel_filtered_ =
      ::setsockopt(netlink_.Descriptor(), SOL_SOCKET, SO_ATTACH_FILTER, &attached, sizeof(attached)) == 0;
  filtered_links_ = std::move(links);
}

void AddressWatch::Drain() {
  // Every message is read, as each one teaches the filter.
  bool changed = false;
  const bool lost = netlink_.ReadReports([&](const nlmsghdr& header) {
    if (CanChangeAddress(header, filter_)) changed = true;
  });
  if (lost) {
    // What the lost reports said is unknown: every link's next report counts, and the links are listed again.
    // The list's end would not pass the socket filter, so the filter goes while it is read.
    filter_.ForgetStates();
    const int detach = 0;
    ::setsockopt(netlink_.Descriptor(), SOL_SOCKET, SO_DETACH_FILTER, &detach, sizeof(detach));
    kernel_filtered_ = false;
    ListAddresses();
    changed = true;
  }
  UpdateKernelFilter();
  if (changed && changed_) changed_();
}

}  // namespace sondel
