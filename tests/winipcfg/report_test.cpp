// The report writer alone: where line 6 puts the address, the labels' width, and the choice of the primary address.

#include "winipcfg/report.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace winipcfg {
namespace {

constexpr std::uint32_t Ip(unsigned a, unsigned b, unsigned c, unsigned d) { return a << 24 | b << 16 | c << 8 | d; }

std::vector<std::string> Lines(const std::string& report) {
  std::vector<std::string> lines;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

Adapter MakeAdapter(const std::string& name, bool up, bool loopback, std::vector<Ipv4Address> ipv4) {
  Adapter adapter;
  adapter.name = name;
  adapter.up = up;
  adapter.loopback = loopback;
  adapter.ipv4 = std::move(ipv4);
  return adapter;
}

TEST(ReportLabel, IsThirtyOneCharactersInTheDottedStyle) {
  EXPECT_EQ(Label("IP Address"), "        IP Address . . . . . : ");
  EXPECT_EQ(Label("Host Name"), "        Host Name. . . . . . : ");
  for (const char* text : {"", "State", "Default Gateway", "A text much longer than any label"}) {
    const std::string label = Label(text);
    EXPECT_EQ(label.size(), kLabelWidth) << text;
    EXPECT_EQ(label.substr(kLabelWidth - 3), " : ") << text;
  }
}

TEST(ReportLayout, LineSixHoldsThePrimaryAddressFromColumn32) {
  Snapshot snapshot;
  snapshot.host_name = "bench";
  snapshot.adapters.push_back(MakeAdapter("lo", true, true, {{Ip(127, 0, 0, 1), 8}}));
  Adapter wired = MakeAdapter("Ethernet è", true, false, {{Ip(198, 51, 100, 7), 24}, {Ip(198, 51, 100, 9), 25}});
  wired.ipv6.push_back({{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02}, 64});
  snapshot.adapters.push_back(wired);
  snapshot.route_source = Ip(198, 51, 100, 9);
  snapshot.route_gateway = Ip(198, 51, 100, 1);

  const std::vector<std::string> lines = Lines(WriteReport(snapshot));
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[1], Label("Host Name") + "bench");
  EXPECT_EQ(lines[2], Label("Adapter") + "Ethernet è");
  EXPECT_EQ(lines[3], Label("Subnet Mask") + "255.255.255.128");
  EXPECT_EQ(lines[4], Label("Default Gateway") + "198.51.100.1");
  EXPECT_EQ(lines[5].substr(0, kLabelWidth), Label("IP Address"));
  EXPECT_EQ(lines[5].substr(kLabelWidth), "198.51.100.9");

  // The rest of the primary adapter, then every other adapter, with the same labels.
  const std::string report = WriteReport(snapshot);
  EXPECT_NE(report.find(Label("IP Address") + "198.51.100.7\n"), std::string::npos);
  EXPECT_NE(report.find(Label("IPv6 Address") + "2001:db8::2/64\n"), std::string::npos);
  EXPECT_NE(report.find(Label("Adapter") + "lo\n" + Label("State") + "up, loopback\n" + Label("IP Address") +
                        "127.0.0.1\n" + Label("Subnet Mask") + "255.0.0.0\n"),
            std::string::npos);
  const std::size_t after_line_six = report.find(lines[5]) + lines[5].size();
  EXPECT_EQ(report.find("198.51.100.9", after_line_six), std::string::npos) << "the primary is listed once";
  EXPECT_EQ(report.back(), '\n');
  EXPECT_EQ(report.find('\r'), std::string::npos);
}

TEST(ReportLayout, WithoutAdaptersLinesOneToSixStillExist) {
  const std::vector<std::string> lines = Lines(WriteReport(Snapshot{}));
  ASSERT_EQ(lines.size(), 6u);
  for (std::size_t i = 1; i < 6; ++i) EXPECT_EQ(lines[i].substr(0, 8), "        ") << "line " << i + 1;
  EXPECT_EQ(lines[5].substr(kLabelWidth), "0.0.0.0");
  EXPECT_EQ(lines[3].substr(kLabelWidth), "0.0.0.0");
}

TEST(ReportPrimary, FollowsTheRouteThenTheFirstUpNonLoopbackAdapter) {
  const Adapter loopback = MakeAdapter("lo", true, true, {{Ip(127, 0, 0, 1), 8}});
  const Adapter down = MakeAdapter("down0", false, false, {{Ip(192, 0, 2, 1), 24}});
  const Adapter bare = MakeAdapter("bare0", true, false, {});
  const Adapter first = MakeAdapter("eth0", true, false, {{Ip(198, 51, 100, 2), 24}, {Ip(198, 51, 100, 3), 24}});
  const Adapter second = MakeAdapter("eth1", true, false, {{Ip(203, 0, 113, 5), 24}});
  struct Case {
    const char* what;
    std::vector<Adapter> adapters;
    std::optional<std::uint32_t> route_source;
    std::uint32_t expected;
    const char* adapter;  // the name of the adapter holding it, or nullptr
  };
  const Case cases[] = {
      {"route source wins over adapter order",
       {loopback, first, second},
       Ip(203, 0, 113, 5),
       Ip(203, 0, 113, 5),
       "eth1"},
      {"route source need not be the first address", {first}, Ip(198, 51, 100, 3), Ip(198, 51, 100, 3), "eth0"},
      {"route source held by no adapter", {first}, Ip(192, 0, 2, 9), Ip(192, 0, 2, 9), nullptr},
      {"no route: loopback, down and bare skipped",
       {loopback, down, bare, second, first},
       {},
       Ip(203, 0, 113, 5),
       "eth1"},
      {"no route and nothing up", {loopback, down, bare}, {}, 0, nullptr},
      {"nothing at all", {}, {}, 0, nullptr},
  };
  for (const Case& c : cases) {
    Snapshot snapshot;
    snapshot.adapters = c.adapters;
    snapshot.route_source = c.route_source;
    const Primary primary = ChoosePrimary(snapshot);
    EXPECT_EQ(FormatIpv4(primary.address), FormatIpv4(c.expected)) << c.what;
    EXPECT_EQ(primary.adapter ? primary.adapter->name : "(none)", c.adapter ? c.adapter : "(none)") << c.what;
  }
}

TEST(ReportFormat, MasksAndIpv6Texts) {
  EXPECT_EQ(FormatIpv4(MaskOf(0)), "0.0.0.0");
  EXPECT_EQ(FormatIpv4(MaskOf(23)), "255.255.254.0");
  EXPECT_EQ(FormatIpv4(MaskOf(32)), "255.255.255.255");
  EXPECT_EQ(FormatIpv4(Ip(10, 0, 255, 1)), "10.0.255.1");

  struct Case {
    std::array<std::uint8_t, 16> bytes;
    const char* text;
  };
  const Case cases[] = {
      {{}, "::"},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "::1"},
      {{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0x02, 0x1a, 0x2b, 0xff, 0xfe, 0x3c, 0x4d, 0x5e}, "fe80::21a:2bff:fe3c:4d5e"},
      {{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, "2001:db8:0:1:1:1:1:1"},  // one zero group stays
      {{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, "2001:db8:0:0:1::"},      // the longest run
      {{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}, "2001:db8::1:0:0:1"},     // the first of equals
      {{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "2001:db8::"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatIpv6(c.bytes), c.text);
}

TEST(ReportNames, ControlBidiAndMalformedBytesAreEscaped) {
  struct Case {
    std::string name;
    std::string written;
  };
  const Case cases[] = {
      {"eth0", "eth0"},
      {"Ethernet è ア 😀", "Ethernet è ア 😀"},
      {"", ""},
      {"a\nb\rc\td", "a\\x0ab\\x0dc\\x09d"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"\x1b[31mred\x7f", "\\x1b[31mred\\x7f"},
      {"back\\slash", "back\\x5cslash"},
      {"c1\xc2\x85\xc2\x9b.", "c1\\xc2\\x85\\xc2\\x9b."},  // NEL and CSI
      {"\xe2\x80\xae"
       "gnp.exe",
       "\\xe2\\x80\\xaegnp.exe"},                                        // right-to-left override
      {"\xe2\x81\xa6x\xe2\x81\xa9", "\\xe2\\x81\\xa6x\\xe2\\x81\\xa9"},  // an isolate and its end
      {"\xe2\x80\x8f\xd8\x9c", "\\xe2\\x80\\x8f\\xd8\\x9c"},             // RLM, ALM
      {"line\xe2\x80\xa8sep", "line\\xe2\\x80\\xa8sep"},                 // U+2028
      {"bad\xff\xc3", "bad\\xff\\xc3"},                                  // a stray byte, a cut sequence
      {"\xc0\xaf\xed\xa0\x80", "\\xc0\\xaf\\xed\\xa0\\x80"},             // overlong, surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},                      // past U+10FFFF
      {"\xc3"
       "A",
       "\\xc3A"},  // a lead byte without its tail
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeName(c.name), c.written) << c.written;
}

TEST(ReportNames, ANameWithLineBreaksKeepsEveryLineInPlace) {
  Snapshot snapshot;
  snapshot.host_name = "host\n" + Label("IP Address") + "203.0.113.66";
  snapshot.adapters.push_back(MakeAdapter("eth0\n\xe2\x80\xae", true, false, {{Ip(198, 51, 100, 7), 24}}));
  snapshot.adapters.push_back(MakeAdapter("w\x1b]0;x\x07", false, false, {}));
  const std::string report = WriteReport(snapshot);
  const std::vector<std::string> lines = Lines(report);
  ASSERT_EQ(lines.size(), 9u) << report;
  EXPECT_EQ(lines[1], Label("Host Name") + "host\\x0a" + Label("IP Address") + "203.0.113.66");
  EXPECT_EQ(lines[2], Label("Adapter") + "eth0\\x0a\\xe2\\x80\\xae");
  EXPECT_EQ(lines[5], Label("IP Address") + "198.51.100.7");
  EXPECT_EQ(lines[7], Label("Adapter") + "w\\x1b]0;x\\x07");
  for (const char c : report) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << report;
}

}  // namespace
}  // namespace winipcfg
