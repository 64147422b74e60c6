#pragma once

// One routing socket's requests, dumps and reports, for the tool and the bar's watch alike: the answer told from
// the reports by its sequence number and port, a dump that a change cut into asked again, lost reports told, and
// the kernel's error replies given back. Every wait is bounded.

#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>

#include "system/unique_fd.h"

namespace sondel {

// A request: the netlink header, the family's fixed message and room for a few attributes.
template <typename Message>
struct NetlinkRequest {
  nlmsghdr header;
  Message message;
  std::array<char, 64> attributes;
};

template <typename Message>
NetlinkRequest<Message> MakeNetlinkRequest(std::uint16_t type, std::uint16_t flags) {
  NetlinkRequest<Message> request{};
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(Message));
  request.header.nlmsg_type = type;
  request.header.nlmsg_flags = static_cast<std::uint16_t>(NLM_F_REQUEST | flags);
  return request;
}

// Appends one attribute; one that would not fit is left out.
template <typename Message>
void AddAttribute(NetlinkRequest<Message>& request, unsigned short type, const void* data, std::size_t size) {
  nlmsghdr& header = request.header;
  const std::size_t length = RTA_LENGTH(size);
  if (NLMSG_ALIGN(header.nlmsg_len) + RTA_ALIGN(length) > sizeof request) return;
  auto* attribute = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&header) + NLMSG_ALIGN(header.nlmsg_len));
  attribute->rta_type = type;
  attribute->rta_len = static_cast<unsigned short>(length);
  std::memcpy(RTA_DATA(attribute), data, size);
  header.nlmsg_len = static_cast<std::uint32_t>(NLMSG_ALIGN(header.nlmsg_len) + RTA_ALIGN(length));
}

// The family's fixed message of `header`, or null when the message is too short to hold it.
template <typename Message>
const Message* NetlinkBody(const nlmsghdr& header) {
  if (header.nlmsg_len < NLMSG_LENGTH(sizeof(Message))) return nullptr;
  return static_cast<const Message*>(NLMSG_DATA(&header));
}

// Calls on_attribute(type, data, size) for each attribute that follows the fixed message.
template <typename OnAttribute>
void ForEachAttribute(const nlmsghdr& header, std::size_t fixed_size, OnAttribute on_attribute) {
  const std::size_t start = NLMSG_LENGTH(NLMSG_ALIGN(fixed_size));
  if (header.nlmsg_len < start) return;
  auto left = static_cast<unsigned>(header.nlmsg_len - start);
  for (auto* attribute = reinterpret_cast<const rtattr*>(reinterpret_cast<const char*>(&header) + start);
       RTA_OK(attribute, left); attribute = RTA_NEXT(attribute, left)) {
    on_attribute(attribute->rta_type, RTA_DATA(attribute), static_cast<std::size_t>(RTA_PAYLOAD(attribute)));
  }
}

class Netlink {
 public:
  using OnMessage = std::function<void(const nlmsghdr&)>;

  enum class Outcome {
    kWhole,   // the answer came to its end
    kCut,     // a dump came to its end, but a change cut into it, and its parts may not fit together
    kFailed,  // the socket failed, the kernel refused (error), or no end came within the bound
  };
  struct Answer {
    Outcome outcome = Outcome::kFailed;
    int error = 0;              // the kernel's or the socket's, when it failed
    bool reports_lost = false;  // the kernel dropped reports meanwhile (ENOBUFS)
  };

  // A socket joined to the multicast `groups` (RTNLGRP_...) and read in parts of `buffer_size` bytes; each answer
  // must come within `timeout_ms`. Without a socket (a sandbox that refuses one) every question fails.
  Netlink(std::size_t buffer_size, int timeout_ms, std::span<const unsigned> groups = {});

  explicit operator bool() const { return static_cast<bool>(socket_); }
  int Descriptor() const { return socket_.get(); }

  // Sends `request` (its sequence number set here) and hands each message of its answer to on_message: every part
  // of a dump up to its end, or the one reply of a plain request (none for an acknowledgement). What the kernel
  // reports meanwhile goes to on_report.
  Answer Ask(nlmsghdr& request, const OnMessage& on_message, const OnMessage& on_report = {});

  // Hands every report already queued to on_report, without waiting; true when reports were lost meanwhile.
  bool ReadReports(const OnMessage& on_report);

 private:
  enum class Read { kMessages, kEmpty, kLost, kFailed };
  // One datagram from the kernel into the buffer (received_ bytes); anything from another sender is skipped.
  Read ReadOne();

  UniqueFd socket_;
  std::uint32_t port_ = 0;
  std::uint32_t sequence_ = 0;
  int timeout_ms_;
  std::size_t buffer_size_;
  std::size_t received_ = 0;
  bool from_group_ = false;
  // Left unwritten: the kernel fills what is read, and zeroing all of it would touch pages a small answer never needs.
  std::unique_ptr<nlmsghdr[]> buffer_;
};

// Runs `list`, which asks for one or more dumps and says how they came, again while a change cuts into them, up to
// `attempts` times in all: the last outcome.
Netlink::Outcome ListWhole(int attempts, const std::function<Netlink::Outcome()>& list);

}  // namespace sondel
