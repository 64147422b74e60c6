#pragma once

// The portable half of winipcfg: what a system's adapter source hands over, and the report made from it.
// No system header here, so the same report comes out on every system.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace winipcfg {

// An IPv4 address in host order (first dotted part in the top byte), with its prefix length.
struct Ipv4Address {
  std::uint32_t address = 0;
  int prefix_length = 0;
};

struct Ipv6Address {
  std::array<std::uint8_t, 16> bytes{};
  int prefix_length = 0;
};

struct Adapter {
  std::string name;  // UTF-8
  bool up = false;
  bool loopback = false;
  std::vector<Ipv4Address> ipv4;
  std::vector<Ipv6Address> ipv6;
  std::optional<std::uint32_t> gateway;  // the adapter's default gateway, where it has one
};

// Everything a report is made of, as one system source gathers it.
struct Snapshot {
  // False when the system would not list its adapters: a report made from the rest would not be true.
  bool adapters_listed = true;
  std::string host_name;  // UTF-8
  std::vector<Adapter> adapters;
  // The source address and gateway of the route toward the internet, as the kernel chose them; empty without one.
  std::optional<std::uint32_t> route_source;
  std::optional<std::uint32_t> route_gateway;
};

// The address the report puts on its sixth line, and the adapter that holds it (if any does).
struct Primary {
  std::uint32_t address = 0;
  int prefix_length = 0;
  const Adapter* adapter = nullptr;
};

// The route's source address; without a route, the first IPv4 address of an adapter that is up and not loopback;
// with neither, 0.0.0.0.
Primary ChoosePrimary(const Snapshot& snapshot);

std::string FormatIpv4(std::uint32_t address);
std::uint32_t MaskOf(int prefix_length);
// The text form of RFC 5952: lower case, no leading zeros, the longest run of two or more zero groups as "::".
std::string FormatIpv6(const std::array<std::uint8_t, 16>& bytes);

// A name as the system holds it (UTF-8 or not), written so that it stays on one line and cannot steer a terminal:
// every byte of a control character (C0, DEL, C1), of a character that reorders text or separates lines, of
// malformed UTF-8, and of a backslash becomes \xNN (lower-case hex). Everything else is kept as it is.
std::string EscapeName(std::string_view name);

// Width of every label; values start in the column after it (the 32nd), which readers of line 6 rely on.
inline constexpr std::size_t kLabelWidth = 31;
// "        Host Name. . . . . . . : " style: indented text, dot leaders on fixed columns, a colon and a blank.
std::string Label(const std::string& text);

// The whole report, lines ended by '\n'. Lines 1 to 6 always exist: title, host name, primary adapter, its mask,
// the default gateway, the primary address; the remaining adapters follow.
std::string WriteReport(const Snapshot& snapshot);

}  // namespace winipcfg
