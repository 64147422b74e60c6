#include "frontend/qt/address_watch.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <QSocketNotifier>
#include <array>
#include <cerrno>

namespace sondel {

AddressWatch::AddressWatch(std::function<void()> changed, QObject* parent)
    : QObject(parent), changed_(std::move(changed)) {
  UniqueFd socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE));
  if (!socket) return;
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE;
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) return;
  socket_ = std::move(socket);
  notifier_ = new QSocketNotifier(socket_.get(), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &AddressWatch::Drain);
}

// The notifier goes before the socket that it watches.
AddressWatch::~AddressWatch() { delete notifier_; }

void AddressWatch::Drain() {
  // Whatever the messages say, a change happened: the refresh reads the whole state again, so they are drained,
  // never parsed. Only the kernel (port 0) speaks for the system.
  bool changed = false;
  std::array<char, 8192> buffer{};
  for (;;) {
    sockaddr_nl sender{};
    socklen_t sender_size = sizeof(sender);
    const ssize_t got =
        ::recvfrom(socket_.get(), buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&sender), &sender_size);
    if (got < 0) {
      if (errno == EINTR) continue;
      // ENOBUFS: the kernel dropped reports when the queue overflowed; there were changes, so refresh.
      if (errno == ENOBUFS) changed = true;
      break;
    }
    if (got == 0) break;
    if (sender_size == sizeof(sender) && sender.nl_pid == 0) changed = true;
  }
  if (changed && changed_) changed_();
}

}  // namespace sondel
