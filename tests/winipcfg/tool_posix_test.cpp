// The real winipcfg when its standard output can't be written: a full device must not pass for success.

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace winipcfg_test
