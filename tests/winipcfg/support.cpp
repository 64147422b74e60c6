#include "support.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "run_program.h"

namespace winipcfg_test {

namespace fs = std::filesystem;

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') throw std::runtime_error(std::string(name) + " is not set");
  return value;
}

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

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

std::vector<fs::path> Entries(const fs::path& folder) {
  std::vector<fs::path> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

void ExpectNoAdaptersListed(const std::vector<std::string>& start, const fs::path& folder) {
  const fs::path report = folder / "info.txt";
  for (const std::vector<std::string>& words : {std::vector<std::string>{}, {"/Batch", Utf8(report)}}) {
    SCOPED_TRACE(words.empty() ? "bare" : "/Batch");
    std::vector<std::string> argv = start;
    argv.insert(argv.end(), words.begin(), words.end());
    const Outcome outcome = RunProgram(argv);
    EXPECT_EQ(outcome.exit_status, 3) << outcome.errors;
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(outcome.errors, "winipcfg: the system did not list its network adapters\n");
    EXPECT_FALSE(fs::exists(report));
  }
}

}  // namespace winipcfg_test
