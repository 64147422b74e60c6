#include "winipcfg/report.h"

#include <cstddef>

namespace winipcfg {
namespace {

constexpr std::size_t kIndent = 8;

void AddLine(std::string& report, const std::string& label, const std::string& value) {
  report += Label(label);
  report += value;
  report += '\n';
}

std::string WithPrefix(const std::string& address, int prefix_length) {
  return address + '/' + std::to_string(prefix_length);
}

void AddAddresses(std::string& report, const Adapter& adapter, const Ipv4Address* skip) {
  for (const Ipv4Address& ipv4 : adapter.ipv4) {
    if (&ipv4 == skip) continue;
    AddLine(report, "IP Address", FormatIpv4(ipv4.address));
    AddLine(report, "Subnet Mask", FormatIpv4(MaskOf(ipv4.prefix_length)));
  }
  for (const Ipv6Address& ipv6 : adapter.ipv6) {
    AddLine(report, "IPv6 Address", WithPrefix(FormatIpv6(ipv6.bytes), ipv6.prefix_length));
  }
}

// The length of the well-formed UTF-8 sequence at the start of `text` (RFC 3629), or 0 for a malformed one.
std::size_t SequenceLength(std::string_view text, char32_t& code_point) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned lead = byte(0);
  std::size_t length = 0;
  unsigned low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned next = byte(i);
    if (next < (i == 1 ? low : 0x80u) || next > (i == 1 ? high : 0xBFu)) return 0;
    code_point = (code_point << 6) | (next & 0x3Fu);
  }
  return length;
}

bool WrittenEscaped(char32_t c) {
  return c < 0x20 || c == '\\' || (c >= 0x7F && c <= 0x9F) ||             // C0, the escape's own backslash, DEL and C1
         c == 0x061C || c == 0x200E || c == 0x200F ||                     // bidirectional marks
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||  // embeddings, overrides, isolates
         c == 0x2028 || c == 0x2029;                                      // line and paragraph separators
}

const Ipv4Address* Find(const Adapter& adapter, std::uint32_t address) {
  for (const Ipv4Address& ipv4 : adapter.ipv4) {
    if (ipv4.address == address) return &ipv4;
  }
  return nullptr;
}

}  // namespace

Primary ChoosePrimary(const Snapshot& snapshot) {
  if (snapshot.route_source) {
    Primary primary{*snapshot.route_source, 0, nullptr};
    for (const Adapter& adapter : snapshot.adapters) {
      if (const Ipv4Address* held = Find(adapter, primary.address)) {
        primary.prefix_length = held->prefix_length;
        primary.adapter = &adapter;
        break;
      }
    }
    return primary;
  }
  for (const Adapter& adapter : snapshot.adapters) {
    if (adapter.up && !adapter.loopback && !adapter.ipv4.empty()) {
      return Primary{adapter.ipv4.front().address, adapter.ipv4.front().prefix_length, &adapter};
    }
  }
  return Primary{};
}

std::string FormatIpv4(std::uint32_t address) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    text += std::to_string((address >> shift) & 0xFFu);
    if (shift > 0) text += '.';
  }
  return text;
}

std::uint32_t MaskOf(int prefix_length) {
  if (prefix_length <= 0) return 0;
  if (prefix_length >= 32) return 0xFFFFFFFFu;
  return ~(0xFFFFFFFFu >> prefix_length);
}

std::string FormatIpv6(const std::array<std::uint8_t, 16>& bytes) {
  std::array<unsigned, 8> groups{};
  for (std::size_t i = 0; i < groups.size(); ++i) groups[i] = (unsigned{bytes[2 * i]} << 8) | bytes[2 * i + 1];

  // The first of the longest runs of zero groups; a single zero group is never shortened.
  std::size_t best_start = groups.size();
  std::size_t best_length = 1;
  for (std::size_t start = 0; start < groups.size();) {
    std::size_t end = start;
    while (end < groups.size() && groups[end] == 0) ++end;
    if (end - start > best_length) {
      best_start = start;
      best_length = end - start;
    }
    start = end == start ? start + 1 : end;
  }

  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (i == best_start) {
      text += "::";
      i += best_length - 1;
      continue;
    }
    if (!text.empty() && text.back() != ':') text += ':';
    bool leading = true;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (groups[i] >> shift) & 0xFu;
      if (digit == 0 && leading && shift > 0) continue;
      leading = false;
      text += kHex[digit];
    }
  }
  return text;
}

std::string EscapeName(std::string_view name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(name.size());
  while (!name.empty()) {
    char32_t code_point = 0;
    const std::size_t length = SequenceLength(name, code_point);
    const std::size_t taken = length == 0 ? 1 : length;
    if (length != 0 && !WrittenEscaped(code_point)) {
      text.append(name.substr(0, taken));
    } else {
      for (const char c : name.substr(0, taken)) {
        const auto byte = static_cast<unsigned char>(c);
        text += "\\x";
        text += kHex[byte >> 4];
        text += kHex[byte & 0xFu];
      }
    }
    name.remove_prefix(taken);
  }
  return text;
}

std::string Label(const std::string& text) {
  // Columns counted from 1: the text from column 9, dots on even columns, then " : " in columns 29 to 31.
  constexpr std::size_t kTextEnd = kLabelWidth - 3;
  std::string label(kIndent, ' ');
  label += text.substr(0, kTextEnd - kIndent);
  while (label.size() < kTextEnd) label += (label.size() % 2 == 1) ? '.' : ' ';
  label += " : ";
  return label;
}

std::string WriteReport(const Snapshot& snapshot) {
  const Primary primary = ChoosePrimary(snapshot);
  const Adapter* adapter = primary.adapter;
  // The route's gateway where the route chose the address, else the adapter's own.
  const std::optional<std::uint32_t>& gateway =
      snapshot.route_source || adapter == nullptr ? snapshot.route_gateway : adapter->gateway;

  std::string report = "Sondel IP Configuration\n";
  AddLine(report, "Host Name", EscapeName(snapshot.host_name));
  AddLine(report, "Adapter", adapter != nullptr ? EscapeName(adapter->name) : std::string("(none)"));
  AddLine(report, "Subnet Mask", FormatIpv4(MaskOf(primary.prefix_length)));
  AddLine(report, "Default Gateway", gateway.has_value() ? FormatIpv4(gateway.value()) : std::string());
  AddLine(report, "IP Address", FormatIpv4(primary.address));
  if (adapter != nullptr) AddAddresses(report, *adapter, Find(*adapter, primary.address));

  for (const Adapter& other : snapshot.adapters) {
    if (&other == adapter) continue;
    report += '\n';
    AddLine(report, "Adapter", EscapeName(other.name));
    AddLine(report, "State", std::string(other.up ? "up" : "down") + (other.loopback ? ", loopback" : ""));
    AddAddresses(report, other, nullptr);
    if (other.gateway) AddLine(report, "Default Gateway", FormatIpv4(*other.gateway));
  }
  return report;
}

}  // namespace winipcfg
