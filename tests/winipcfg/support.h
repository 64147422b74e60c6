#pragma once

// What the tests of the real tool share: its path, reading reports back, and a private folder per test.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace winipcfg_test {

inline constexpr std::size_t kAddressColumn = 31;  // 0-based: the address starts at character 32

// The value of an environment variable the test set-up gives; throws when it is missing.
std::string Setting(const char* name);
// The tool under test, from the WINIPCFG setting, as a path that RunProgram's system takes (defined beside it).
std::string Tool();

std::string Utf8(const std::filesystem::path& path);
std::string ReadFile(const std::filesystem::path& path);
std::vector<std::string> Lines(const std::string& text);
// Line 6 from character 32, or a text saying that there is none.
std::string LineSixAddress(const std::string& report);
std::vector<std::filesystem::path> Entries(const std::filesystem::path& folder);

// Runs the tool through `start` (its path last), bare and with /Batch into `folder`, where the system lists no
// adapters: each run ends with status 3, the one message and no report.
void ExpectNoAdaptersListed(const std::vector<std::string>& start, const std::filesystem::path& folder);

// A private folder for the reports, removed with the test.
class ReportFolder : public testing::Test {
 protected:
  sondel::test_support::TempFolder temp_folder_{"winipcfg-test"};
  const std::filesystem::path& folder_ = temp_folder_.path();
};

}  // namespace winipcfg_test
