#include "frontend/qt/address_watch.h"

#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include <QSocketNotifier>
#include <array>
#include <cerrno>

#include "frontend/qt/netlink_reports.h"

namespace sondel {
namespace {

// The kernel lists a few addresses and links in microseconds; a bound keeps a wedged kernel from holding the bar.
constexpr int kListMilliseconds = 1000;
// A report is a few hundred bytes; a list comes in parts of this size.
constexpr std::size_t kBufferSize = 8192;

std::int64_t NowMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

AddressWatch::AddressWatch(std::function<void()> changed, QObject* parent)
    : QObject(parent), changed_(std::move(changed)) {
  UniqueFd socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE));
  if (!socket) return;
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE;
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) return;
  socklen_t local_size = sizeof(local);
  if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&local), &local_size) != 0) return;
  own_port_ = local.nl_pid;
  socket_ = std::move(socket);
  // Subscribed first, listed next: an address added meanwhile is in the list or in a report, or both.
  const bool changed_meanwhile = ListAddresses();
  UpdateKernelFilter();
  notifier_ = new QSocketNotifier(socket_.get(), QSocketNotifier::Read, this);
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
  // A link's or an address's fixed message, whichever is longer, and room for the link list's one attribute.
  struct {
    nlmsghdr header;
    ifinfomsg message;
    rtattr mask_attribute;
    std::uint32_t mask;
  } request{};
  static_assert(sizeof(ifinfomsg) >= sizeof(ifaddrmsg));
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
  request.header.nlmsg_type = type;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = ++sequence_;
  // ifa_family and ifi_family are both the message's first byte.
  request.message.ifi_family = family;
  if (type == RTM_GETLINK) {
    // The links' counters are of no use here, and leaving them out spares the kernel most of the dump's work.
    request.mask_attribute.rta_type = IFLA_EXT_MASK;
    request.mask_attribute.rta_len = RTA_LENGTH(sizeof(request.mask));
    request.mask = RTEXT_FILTER_SKIP_STATS;
    request.header.nlmsg_len = sizeof(request);
  }
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(socket_.get(), &request, request.header.nlmsg_len, 0, reinterpret_cast<const sockaddr*>(&kernel),
               sizeof(kernel)) < 0) {
    return false;
  }
  bool changed = false;
  const std::int64_t deadline = NowMilliseconds() + kListMilliseconds;
  // Unwritten: a page the kernel never fills is a page the bar never owns.
  alignas(nlmsghdr) std::array<char, kBufferSize> buffer;
  for (;;) {
    const std::int64_t left = deadline - NowMilliseconds();
    pollfd readable{socket_.get(), POLLIN, 0};
    if (left <= 0 || ::poll(&readable, 1, static_cast<int>(left)) <= 0) return changed;
    sockaddr_nl sender{};
    socklen_t sender_size = sizeof(sender);
    const ssize_t got =
        ::recvfrom(socket_.get(), buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&sender), &sender_size);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0 || sender.nl_pid != 0) return changed;
    auto size = static_cast<unsigned>(got);
    for (auto* header = reinterpret_cast<const nlmsghdr*>(buffer.data()); NLMSG_OK(header, size);
         header = NLMSG_NEXT(header, size)) {
      const bool answer = header->nlmsg_pid == own_port_ && header->nlmsg_seq == sequence_;
      if (answer && (header->nlmsg_type == NLMSG_DONE || header->nlmsg_type == NLMSG_ERROR)) return changed;
      // The list's own entries teach the filter; only a report can be a change.
      if (CanChangeAddress(*header, filter_) && !answer) changed = true;
    }
  }
}

void AddressWatch::UpdateKernelFilter() {
  std::vector<ChangeFilter::Link> links = filter_.LinksHoldingAddresses();
  if (kernel_filtered_ && links == filtered_links_) return;
  std::vector<sock_filter> program = ReportFilterProgram(links);
  const sock_fprog attached{static_cast<unsigned short>(program.size()), program.data()};
  // Without it (a kernel or sandbox that refuses socket filters) every report reaches the rule, which still decides.
  kernel_filtered_ = ::setsockopt(socket_.get(), SOL_SOCKET, SO_ATTACH_FILTER, &attached, sizeof(attached)) == 0;
  filtered_links_ = std::move(links);
}

void AddressWatch::Drain() {
  // Only the kernel (port 0) speaks for the system. Every message is read, as each one teaches the filter.
  bool changed = false;
  bool lost = false;
  alignas(nlmsghdr) std::array<char, kBufferSize> buffer;
  for (;;) {
    sockaddr_nl sender{};
    socklen_t sender_size = sizeof(sender);
    const ssize_t got =
        ::recvfrom(socket_.get(), buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&sender), &sender_size);
    if (got < 0) {
      if (errno == EINTR) continue;
      // ENOBUFS: the kernel dropped reports when the queue overflowed; there were changes, so refresh.
      if (errno == ENOBUFS) lost = true;
      break;
    }
    if (got == 0) break;
    if (sender_size != sizeof(sender) || sender.nl_pid != 0) continue;
    auto size = static_cast<unsigned>(got);
    for (auto* header = reinterpret_cast<const nlmsghdr*>(buffer.data()); NLMSG_OK(header, size);
         header = NLMSG_NEXT(header, size)) {
      if (CanChangeAddress(*header, filter_)) changed = true;
    }
  }
  if (lost) {
    // What the lost reports said is unknown: every link's next report counts, and the links are listed again.
    // The list's end would not pass the socket filter, so the filter goes while it is read.
    filter_.ForgetStates();
    const int detach = 0;
    ::setsockopt(socket_.get(), SOL_SOCKET, SO_DETACH_FILTER, &detach, sizeof(detach));
    kernel_filtered_ = false;
    ListAddresses();
    changed = true;
  }
  UpdateKernelFilter();
  if (changed && changed_) changed_();
}

}  // namespace sondel
