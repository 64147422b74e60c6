/*
 * Carries requests, dump parts and multicast reports over one non-blocking routing socket. Ask and
 * ReadReports both pull datagrams through ReadOne, which leaves its result in buffer_, received_
 * and from_group_; the caller must walk it before the next read overwrites it. Ask picks out its
 * own answer and waits with poll against a monotonic deadline, while ListWhole repeats a listing
 * that came back as kCut.
 */
#include "system/netlink.h"

#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include <cerrno>

namespace sondel {
namespace {

std::int64_t NowMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

// The buffer is rounded down to whole 16-byte headers, which also aligns it for them: 1000 bytes
// become 62 headers, 992 bytes. Each early return leaves socket_ empty, because the local socket
// is moved in only after every step has succeeded.
Netlink::Netlink(std::size_t buffer_size, int timeout_ms, std::span<const unsigned> groups)
    : timeout_ms_(timeout_ms),
      buffer_size_(buffer_size / sizeof(nlmsghdr) * sizeof(nlmsghdr)),
      buffer_(std::make_unique_for_overwrite<nlmsghdr[]>(buffer_size / sizeof(nlmsghdr))) {
  UniqueFd socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE));
  if (!socket) return;
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return;
  for (unsigned group : groups) {
    if (::setsockopt(socket.get(), SOL_NETLINK, NETLINK_ADD_MEMBERSHIP, &group, sizeof group) != 0) return;
  }
  // The bind asked for port 0, so the kernel chose one; Ask needs the real number to recognise its
  // answers.
  socklen_t local_size = sizeof local;
  if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&local), &local_size) != 0) return;
  port_ = local.nl_pid;
  socket_ = std::move(socket);
}

Netlink::Read Netlink::ReadOne() {
  for (;;) {
    sockaddr_nl sender{};
    iovec part{buffer_.get(), buffer_size_};
    msghdr message{};
    message.msg_name = &sender;
    message.msg_namelen = sizeof sender;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    const ssize_t got = ::recvmsg(socket_.get(), &message, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return Read::kEmpty;
      // The queue overflowed and the kernel dropped reports; what follows is read as before.
      if (errno == ENOBUFS) return Read::kLost;
      return Read::kFailed;
    }
    if (got == 0) return Read::kFailed;
    // Only the kernel (port 0) speaks for the system; another program may send to this port too.
    if (message.msg_namelen != sizeof sender || sender.nl_family != AF_NETLINK || sender.nl_pid != 0) continue;
    // A message cut short by the buffer is lost to the reader.
    if ((message.msg_flags & MSG_TRUNC) != 0) return Read::kLost;
    received_ = static_cast<std::size_t>(got);
    // A report goes to a group; an answer to this port alone.
    from_group_ = sender.nl_groups != 0;
    return Read::kMessages;
  }
}

Netlink::Answer Netlink::Ask(nlmsghdr& request, const OnMessage& on_message, const OnMessage& on_report) {
  Answer answer;
  if (!socket_) return answer;
  // A fresh number for each request sends late parts of an answer given up earlier to on_report,
  // not to on_message.
  request.nlmsg_seq = ++sequence_;
  request.nlmsg_pid = 0;
  // With no address the message goes to the kernel.
  if (::send(socket_.get(), &request, request.nlmsg_len, 0) < 0) {
    answer.error = errno;
    return answer;
  }
  // NLM_F_DUMP is two bits, so both must be set; one alone does not make a dump.
  const bool dump = (request.nlmsg_flags & NLM_F_DUMP) == NLM_F_DUMP;
  bool cut = false;
  // One deadline covers the whole answer: with a timeout of 2000, a wait that starts after 1500 ms
  // gets at most 500.
  const std::int64_t deadline = NowMilliseconds() + timeout_ms_;
  for (;;) {
    const Read read = ReadOne();
    if (read == Read::kFailed) {
      answer.error = errno;
      return answer;
    }
    if (read == Read::kLost) {
      answer.reports_lost = true;
      continue;
    }
    if (read == Read::kEmpty) {
      // The kernel makes a dump's next part as the last one is read; a plain answer is ready at once.
      const std::int64_t left = deadline - NowMilliseconds();
      pollfd readable{socket_.get(), POLLIN, 0};
      if (left <= 0 || ::poll(&readable, 1, static_cast<int>(left)) <= 0) {
        answer.error = ETIMEDOUT;
        return answer;
      }
      continue;
    }
    auto left = static_cast<unsigned>(received_);
    for (auto* header = buffer_.get(); NLMSG_OK(header, left); header = NLMSG_NEXT(header, left)) {
      // A report of a change that this socket asked for may carry its own port and number, so the
      // group is tested too.
      if (from_group_ || header->nlmsg_seq != sequence_ || header->nlmsg_pid != port_) {
        if (on_report) on_report(*header);
        continue;
      }
      // Remembered across datagrams, as the mark may come on an early part while the outcome is
      // settled only at NLMSG_DONE.
      if ((header->nlmsg_flags & NLM_F_DUMP_INTR) != 0) cut = true;
      if (header->nlmsg_type == NLMSG_DONE) {
        answer.outcome = cut ? Outcome::kCut : Outcome::kWhole;
        return answer;
      }
      if (header->nlmsg_type == NLMSG_ERROR) {
        // The kernel sends errno negated: -EPERM arrives as -1 and is stored as 1, with kFailed. A
        // reply too short to hold the code counts as EPROTO.
        const auto* error = NetlinkBody<nlmsgerr>(*header);
        // Zero is an acknowledgement.
        answer.error = error == nullptr ? EPROTO : -error->error;
        answer.outcome = answer.error == 0 ? Outcome::kWhole : Outcome::kFailed;
        return answer;
      }
      on_message(*header);
      if (!dump) {
        answer.outcome = Outcome::kWhole;
        return answer;
      }
    }
  }
}

// Nothing is matched against sequence_ here, so leftovers of an earlier answer reach on_report as
// well. Unlike in Ask, on_report must be callable.
bool Netlink::ReadReports(const OnMessage& on_report) {
  bool lost = false;
  for (;;) {
    const Read read = ReadOne();
    if (read == Read::kEmpty || read == Read::kFailed) return lost;
    if (read == Read::kLost) {
      lost = true;
      continue;
    }
    auto left = static_cast<unsigned>(received_);
    for (auto* header = buffer_.get(); NLMSG_OK(header, left); header = NLMSG_NEXT(header, left)) on_report(*header);
  }
}

// The list runs at least once, even with `attempts` at 0. Only kCut is repeated; if the last
// attempt is cut too, the caller gets kCut.
Netlink::Outcome ListWhole(int attempts, const std::function<Netlink::Outcome()>& list) {
  Netlink::Outcome outcome = list();
  for (int attempt = 1; outcome == Netlink::Outcome::kCut && attempt < attempts; ++attempt) outcome = list();
  return outcome;
}

}  // namespace sondel
