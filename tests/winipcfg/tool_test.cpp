// The real winipcfg: its switches and exit codes, and its one-step write of the report.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "run_program.h"
#include "sondel_version.h"
#include "support.h"
#include "winipcfg/report.h"

namespace winipcfg_test {
namespace {

namespace fs = std::filesystem;

using ToolTest = ReportFolder;

TEST_F(ToolTest, BatchWritesTheReportWhateverTheSwitchCase) {
  const std::regex dotted(R"(\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3})");
  for (const char* word : {"/Batch", "/batch", "/BATCH", "/bAtCh"}) {
    for (const fs::path& name : {fs::path(u8"info.txt"), fs::path(u8"~info.tmp"), fs::path(u8"rapporto è ü.txt")}) {
      const fs::path report = folder_ / name;
      const Outcome outcome = RunProgram({Tool(), word, Utf8(report)});
      EXPECT_TRUE(outcome.ended);
      EXPECT_EQ(outcome.exit_status, 0) << word << ' ' << Utf8(name) << ": " << outcome.errors;
      EXPECT_EQ(outcome.output, "");
      EXPECT_TRUE(std::regex_match(LineSixAddress(ReadFile(report)), dotted)) << ReadFile(report);
      EXPECT_EQ(Entries(folder_), std::vector<fs::path>{name}) << "no temporary file is left";
      fs::remove(report);
    }
  }
}

TEST_F(ToolTest, BatchReplacesAnOldReportWhole) {
  const fs::path report = folder_ / "info.txt";
  std::ofstream(report) << std::string(10000, 'x');
  const Outcome outcome = RunProgram({Tool(), "/Batch", Utf8(report)});
  EXPECT_EQ(outcome.exit_status, 0) << outcome.errors;
  const std::string text = ReadFile(report);
  EXPECT_EQ(text.find('x'), std::string::npos);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(Entries(folder_), std::vector<fs::path>{"info.txt"});
}

TEST_F(ToolTest, HelpVersionAndUsageErrors) {
  for (const char* word : {"/?", "--help"}) {
    const Outcome help = RunProgram({Tool(), word});
    EXPECT_EQ(help.exit_status, 0) << word;
    EXPECT_EQ(help.output.rfind("Usage: winipcfg [/Batch FILE]\n", 0), 0u) << help.output;
    for (const char* listed : {"/Batch FILE", "/Version", "--version", "/?", "--help", "0 written", "1 could not write",
                               "2 wrong usage", "3 the system did not list its network adapters"}) {
      EXPECT_NE(help.output.find(listed), std::string::npos) << listed << " missing from " << help.output;
    }
    EXPECT_EQ(help.errors, "");
  }
  for (const char* word : {"--version", "/Version", "/version", "/VERSION"}) {
    const Outcome version = RunProgram({Tool(), word});
    EXPECT_EQ(version.exit_status, 0) << word;
    EXPECT_EQ(version.output, "winipcfg " SONDEL_VERSION "\n") << word;
    EXPECT_EQ(version.errors, "");
  }
  const std::string report = Utf8(folder_ / "info.txt");
  const std::vector<std::vector<std::string>> wrong = {
      {"/Batch"},         {"/Batch", ""},        {"/x"},
      {"-batch", report}, {"/Batchy", report},   {"/Batch", report, "extra"},
      {"/?", "extra"},    {"/Version", "extra"}, {"--VERSION"},
      {"-version"},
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
    const Outcome outcome = RunProgram({Tool(), "/Batch", Utf8(report)});
    EXPECT_EQ(outcome.exit_status, 1) << report;
    EXPECT_NE(outcome.errors.find("winipcfg: cannot write '" + winipcfg::EscapeName(Utf8(report)) + "': "),
              std::string::npos)
        << outcome.errors;
    EXPECT_EQ(Entries(folder_), std::vector<fs::path>{"taken"}) << report;
    EXPECT_TRUE(fs::is_empty(folder_ / "taken"));
  }
}

}  // namespace
}  // namespace winipcfg_test
