// The real winipcfg where the system fails it: a full standard output, or a kernel that won't list the adapters,
// must not pass for success.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"
#include "support.h"

namespace winipcfg_test {
namespace {

using ToolTest = ReportFolder;

TEST_F(ToolTest, FullStandardOutputEndsWithStatusOne) {
  for (const char* word : {"", "/?", "--version"}) {
    std::vector<std::string> argv{Tool()};
    if (*word != '\0') argv.emplace_back(word);
    const Outcome outcome = RunProgram(argv, "/dev/full");
    EXPECT_TRUE(outcome.ended) << word;
    EXPECT_EQ(outcome.exit_status, 1) << word;
    EXPECT_EQ(outcome.errors.rfind("winipcfg: cannot write the standard output: ", 0), 0u) << outcome.errors;
  }
}

TEST_F(ToolTest, AdaptersTheSystemWontListEndWithStatusThreeAndNoReport) {
  // Every socket refused, as a sandbox may refuse netlink. Leak checking does not work under the tracer.
  const std::string report = Utf8(folder_ / "info.txt");
  for (const std::vector<std::string>& words : {std::vector<std::string>{}, {"/Batch", report}}) {
    std::vector<std::string> argv{
        "/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0", WINIPCFG_STRACE, "-f", "-qq", "-o", "/dev/null",
        "-e",           "inject=socket:error=EACCES",  Tool()};
    argv.insert(argv.end(), words.begin(), words.end());
    const Outcome outcome = RunProgram(argv);
    EXPECT_EQ(outcome.exit_status, 3) << outcome.errors;
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(outcome.errors, "winipcfg: the system did not list its network adapters\n");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "info.txt"));
  }
}

}  // namespace
}  // namespace winipcfg_test
