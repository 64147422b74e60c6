// The real winipcfg: its switches and exit codes, its one-step write, and the primary address it finds in network
// namespaces made here (documentation addresses only, peers in a namespace of their own; no packet is sent).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "run_program.h"

namespace winipcfg_test {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kAddressColumn = 31;  // 0-based: the address starts at character 32

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') throw std::runtime_error(std::string(name) + " is not set");
  return value;
}

std::string Tool() { return Setting("WINIPCFG"); }

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string LineSixAddress(const std::string& report) {
  const std::vector<std::string> lines = Lines(report);
  if (lines.size() < 6 || lines[5].size() <= kAddressColumn) return "(no address on line 6)";
  return lines[5].substr(kAddressColumn);
}

std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A private folder for the reports, removed with the test.
class ReportFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "winipcfg-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
};

using ToolTest = ReportFolder;

TEST_F(ToolTest, BatchWritesTheReportWhateverTheSwitchCase) {
  const std::regex dotted(R"(\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3})");
  for (const char* word : {"/Batch", "/batch", "/BATCH", "/bAtCh"}) {
    for (const char* name : {"info.txt", "~info.tmp", "rapporto è ü.txt"}) {
      const fs::path report = folder_ / name;
      const Outcome outcome = RunProgram({Tool(), word, report});
      EXPECT_TRUE(outcome.ended);
      EXPECT_EQ(outcome.exit_status, 0) << word << ' ' << name << ": " << outcome.errors;
      EXPECT_EQ(outcome.output, "");
      EXPECT_TRUE(std::regex_match(LineSixAddress(ReadFile(report)), dotted)) << ReadFile(report);
      EXPECT_EQ(Entries(folder_), std::vector<std::string>{name}) << "no temporary file is left";
      fs::remove(report);
    }
  }
}

TEST_F(ToolTest, BatchReplacesAnOldReportWhole) {
  const fs::path report = folder_ / "info.txt";
  std::ofstream(report) << std::string(10000, 'x');
  const Outcome outcome = RunProgram({Tool(), "/Batch", report});
  EXPECT_EQ(outcome.exit_status, 0) << outcome.errors;
  const std::string text = ReadFile(report);
  EXPECT_EQ(text.find('x'), std::string::npos);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(Entries(folder_), std::vector<std::string>{"info.txt"});
}

TEST_F(ToolTest, HelpAndUsageErrors) {
  for (const char* word : {"/?", "--help"}) {
    const Outcome help = RunProgram({Tool(), word});
    EXPECT_EQ(help.exit_status, 0) << word;
    EXPECT_EQ(help.output.rfind("Usage: winipcfg [/Batch FILE]\n", 0), 0u) << help.output;
    EXPECT_EQ(help.errors, "");
  }
  const std::string report = folder_ / "info.txt";
  const std::vector<std::vector<std::string>> wrong = {
      {"/Batch"},      {"/Batch", ""}, {"/x"}, {"-batch", report}, {"/Batchy", report}, {"/Batch", report, "extra"},
      {"/?", "extra"},
  };
  for (const std::vector<std::string>& arguments : wrong) {
    std::vector<std::string> argv{Tool()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const Outcome outcome = RunProgram(argv);
    EXPECT_EQ(outcome.exit_status, 2) << arguments.front() << " (" << arguments.size() << " words)";
    EXPECT_EQ(outcome.errors.rfind("winipcfg: ", 0), 0u) << outcome.errors;
    EXPECT_NE(outcome.errors.find("winipcfg /?"), std::string::npos) << outcome.errors;
    EXPECT_EQ(outcome.output, "");
  }
  EXPECT_TRUE(Entries(folder_).empty());
}

TEST_F(ToolTest, UnwritableReportFailsWithStatusOneAndLeavesNothing) {
  fs::create_directory(folder_ / "taken");
  const std::vector<fs::path> unwritable = {folder_ / "missing" / "info.txt", folder_ / "taken"};
  for (const fs::path& report : unwritable) {
    const Outcome outcome = RunProgram({Tool(), "/Batch", report});
    EXPECT_EQ(outcome.exit_status, 1) << report;
    EXPECT_NE(outcome.errors.find("winipcfg: cannot write '" + report.string() + "': "), std::string::npos)
        << outcome.errors;
    EXPECT_EQ(Entries(folder_), std::vector<std::string>{"taken"}) << report;
    EXPECT_TRUE(fs::is_empty(folder_ / "taken"));
  }
}

// Each test makes its own namespaces and deletes them in TearDown, whatever happened in between.
class NetnsTest : public ReportFolder {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
    ReportFolder::SetUp();
    ip_ = Setting("WINIPCFG_IP");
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
    const Outcome outcome = RunProgram({ip_, "netns", "exec", host_, Tool(), "/Batch", report});
    EXPECT_EQ(outcome.exit_status, 0) << outcome.errors;
    EXPECT_EQ(Entries(folder_), std::vector<std::string>{"info.txt"});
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
  EXPECT_EQ(LineSixAddress(report), "198.51.100.2") << report;
  EXPECT_EQ(Lines(report)[2].substr(kAddressColumn), "wc0");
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
