// winipcfg in network namespaces made here: the primary address it finds with and without a default route.
// Documentation addresses only, every peer in a namespace of its own; no packet is sent.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "run_program.h"
#include "support.h"

namespace winipcfg_test {
namespace {

namespace fs = std::filesystem;

// Each test makes its own namespaces and deletes them in TearDown, whatever happened in between.
class NetnsTest : public ReportFolder {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
    ReportFolder::SetUp();
    ip_ = WINIPCFG_IP;
    host_ = AddNamespace();
    peer_ = AddNamespace();
  }

  void TearDown() override {
    for (const std::string& name : namespaces_) RunProgram({ip_, "netns", "delete", name});
    ReportFolder::TearDown();
  }

  std::string AddNamespace() {
    static int made = 0;
    const std::string name = "winipcfg-" + std::to_string(getpid()) + "-" + std::to_string(++made);
    Ip({"netns", "add", name});
    namespaces_.push_back(name);
    Ip({"-n", name, "link", "set", "lo", "up"});
    return name;
  }

  void Ip(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), ip_);
    const Outcome outcome = RunProgram(arguments);
    if (outcome.exit_status != 0) throw std::runtime_error("ip failed: " + outcome.errors);
  }

  // A veth pair: `name` in the tested namespace, its peer (up) in the peer namespace.
  void AddLink(const std::string& name, bool up, const std::vector<std::string>& addresses) {
    const std::string peer = name + "p";
    Ip({"-n", host_, "link", "add", name, "type", "veth", "peer", "name", peer, "netns", peer_});
    Ip({"-n", peer_, "link", "set", peer, "up"});
    for (const std::string& address : addresses) {
      const bool ipv6 = address.find(':') != std::string::npos;
      if (ipv6) {
        Ip({"-n", host_, "address", "add", address, "dev", name, "nodad"});
      } else {
        Ip({"-n", host_, "address", "add", address, "dev", name});
      }
    }
    if (up) Ip({"-n", host_, "link", "set", name, "up"});
  }

  std::string Report() {
    const fs::path report = folder_ / "info.txt";
    const Outcome outcome = RunProgram({ip_, "netns", "exec", host_, Tool(), "/Batch", Utf8(report)});
    EXPECT_EQ(outcome.exit_status, 0) << outcome.errors;
    EXPECT_EQ(Entries(folder_), std::vector<fs::path>{"info.txt"});
    std::string text = ReadFile(report);
    fs::remove(report);
    return text;
  }

  std::string ip_;
  std::string host_;
  std::string peer_;
  std::vector<std::string> namespaces_;
};

TEST_F(NetnsTest, DefaultRouteSourceIsLineSix) {
  // The first up adapter and the adapter's first address are both decoys: only the route's source counts.
  AddLink("wa0", true, {"192.0.2.2/24"});
  AddLink("wb0", true, {"198.51.100.2/24", "198.51.100.3/24", "2001:db8::2/64"});
  Ip({"-n", peer_, "address", "add", "198.51.100.1/24", "dev", "wb0p"});
  Ip({"-n", host_, "route", "add", "default", "via", "198.51.100.1", "src", "198.51.100.3"});

  const std::string report = Report();
  const std::vector<std::string> lines = Lines(report);
  ASSERT_GE(lines.size(), 6u) << report;
  EXPECT_EQ(LineSixAddress(report), "198.51.100.3") << report;
  EXPECT_EQ(lines[2].substr(kAddressColumn), "wb0");
  EXPECT_EQ(lines[3].substr(kAddressColumn), "255.255.255.0");
  EXPECT_EQ(lines[4].substr(kAddressColumn), "198.51.100.1");
  for (const char* listed : {"198.51.100.2\n", "2001:db8::2/64\n", "wa0\n", "192.0.2.2\n", "lo\n", "127.0.0.1\n"}) {
    EXPECT_NE(report.find(listed), std::string::npos) << listed << " missing from\n" << report;
  }

  // Without /Batch the same report goes to standard output.
  const Outcome printed = RunProgram({ip_, "netns", "exec", host_, Tool()});
  EXPECT_EQ(printed.exit_status, 0);
  EXPECT_EQ(printed.output, report);
}

TEST_F(NetnsTest, WithoutDefaultRouteTheFirstUpNonLoopbackAddress) {
  AddLink("wa0", false, {"192.0.2.2/24"});
  AddLink("wb0", true, {"2001:db8::5/64"});
  AddLink("wc0", true, {"198.51.100.2/24", "198.51.100.4/24"});
  AddLink("wd0", true, {"203.0.113.2/24"});

  const std::string report = Report();
  const std::vector<std::string> lines = Lines(report);
  ASSERT_GE(lines.size(), 6u) << report;
  EXPECT_EQ(LineSixAddress(report), "198.51.100.2") << report;
  EXPECT_EQ(lines[2].substr(kAddressColumn), "wc0");
}

TEST_F(NetnsTest, NothingUpButLoopbackGivesZeros) {
  AddLink("wa0", false, {"198.51.100.2/24", "2001:db8::2/64"});

  const std::string report = Report();
  const std::vector<std::string> lines = Lines(report);
  ASSERT_GE(lines.size(), 6u) << report;
  EXPECT_EQ(LineSixAddress(report), "0.0.0.0") << report;
  EXPECT_EQ(lines[4].substr(kAddressColumn - 3), " : ") << "no gateway";
}

}  // namespace
}  // namespace winipcfg_test
