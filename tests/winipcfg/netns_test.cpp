// winipcfg in network namespaces made here: the primary address it finds with and without a default route.
// Documentation addresses only, every peer in a namespace of its own; no packet is sent.

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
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
    ip_ = WINIPCFG_IP;
    host_ = AddNamespace();
    peer_ = AddNamespace();
  }

  void TearDown() override {
    for (const std::string& name : namespaces_) RunProgram({ip_, "netns", "delete", name});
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

  // The tool's report in the tested namespace, run in a UTS namespace of its own under `host_name`, set byte for
  // byte with sethostname(2): hostname(1) and /proc/sys/kernel/hostname refuse a newline.
  std::string ReportWithHostName(const std::string& host_name) {
    const fs::path report = folder_ / "info.txt";
    const std::string report_path = Utf8(report);
    const std::string tool = Tool();
    const std::vector<const char*> argv{ip_.c_str(),         "netns", "exec", host_.c_str(), tool.c_str(), "/Batch",
                                        report_path.c_str(), nullptr};
    const pid_t child = fork();
    if (child == 0) {
      if (unshare(CLONE_NEWUTS) != 0 || sethostname(host_name.data(), host_name.size()) != 0) _exit(125);
      execv(argv[0], const_cast<char* const*>(argv.data()));
      _exit(126);
    }
    EXPECT_GT(child, 0);
    int status = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (child > 0 && waitpid(child, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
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

TEST_F(NetnsTest, ALinkWithoutIpv6IsListedInItsPlace) {
  // An MTU below IPv6's least takes IPv6 off the link: its IPv4 address is still the first one up, before wb0's.
  AddLink("wa0", true, {"192.0.2.2/24"});
  Ip({"-n", host_, "link", "set", "wa0", "mtu", "1200"});
  AddLink("wb0", true, {"198.51.100.2/24"});

  const std::string report = Report();
  const std::vector<std::string> lines = Lines(report);
  ASSERT_GE(lines.size(), 6u) << report;
  EXPECT_EQ(LineSixAddress(report), "192.0.2.2") << report;
  EXPECT_EQ(lines[2].substr(kAddressColumn), "wa0");
  for (const char* listed : {"wb0\n", "198.51.100.2\n", "lo\n", "127.0.0.1\n"}) {
    EXPECT_NE(report.find(listed), std::string::npos) << listed << " missing from\n" << report;
  }
}

TEST_F(NetnsTest, HostAndAdapterNamesWithControlAndBidiCharactersStayOnTheirLines) {
  // The kernel takes an escape and a right-to-left override in a link name, and a newline in a host name.
  AddLink("w\x1b[7m\xe2\x80\xae", true, {"198.51.100.2/24"});
  Ip({"-n", peer_, "address", "add", "198.51.100.1/24", "dev", "w\x1b[7m\xe2\x80\xaep"});
  Ip({"-n", host_, "route", "add", "default", "via", "198.51.100.1"});

  const std::string report = ReportWithHostName("evil\n" + std::string(31, ' ') + "203.0.113.66");
  const std::vector<std::string> lines = Lines(report);
  ASSERT_GE(lines.size(), 6u) << report;
  EXPECT_EQ(lines[1].substr(kAddressColumn), "evil\\x0a" + std::string(31, ' ') + "203.0.113.66");
  EXPECT_EQ(lines[2].substr(kAddressColumn), "w\\x1b[7m\\xe2\\x80\\xae");
  EXPECT_EQ(LineSixAddress(report), "198.51.100.2") << report;
  EXPECT_EQ(report.find("\xe2\x80\xae"), std::string::npos) << "the override reached the report raw";
  for (const char c : report) ASSERT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << report;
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
