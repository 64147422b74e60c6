#include "winipcfg/tool.h"

#include <cstddef>

#include "winipcfg/report.h"
#include "winipcfg/system.h"

namespace winipcfg {
namespace {

constexpr const char kUsage[] =
    "Usage: winipcfg [/Batch FILE]\n"
    "Shows this computer's IP configuration.\n"
    "\n"
    "  (no argument)  print the report to standard output\n"
    "  /Batch FILE    write the report to FILE, replacing it in one step\n"
    "  /?, --help     show this help\n"
    "\n"
    "Line 6 of the report holds the primary IPv4 address from character 32 on.\n";

// The switches are ASCII, so folding ASCII letters is enough; a file name is never folded.
bool SameIgnoringCase(const std::string& word, const char* expected) {
  std::size_t i = 0;
  for (; i < word.size() && expected[i] != '\0'; ++i) {
    char c = word[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != expected[i]) return false;
  }
  return i == word.size() && expected[i] == '\0';
}

int UsageError(const std::string& problem) {
  WriteStandardError("winipcfg: " + problem + "\n" + "Try 'winipcfg /?' for help.\n");
  return kExitUsage;
}

}  // namespace

int Run(const std::vector<std::string>& arguments) {
  if (arguments.empty()) {
    WriteStandardOutput(WriteReport(ReadSnapshot()));
    return kExitSuccess;
  }
  const std::string& first = arguments.front();
  if (first == "/?" || first == "--help") {
    if (arguments.size() > 1) return UsageError("unexpected argument '" + arguments[1] + "'");
    WriteStandardOutput(kUsage);
    return kExitSuccess;
  }
  if (!SameIgnoringCase(first, "/batch")) return UsageError("unknown argument '" + first + "'");
  if (arguments.size() < 2 || arguments[1].empty()) return UsageError("/Batch needs a file name");
  if (arguments.size() > 2) return UsageError("unexpected argument '" + arguments[2] + "'");

  const std::string& path = arguments[1];
  std::string error;
  if (!WriteFileAtomically(path, WriteReport(ReadSnapshot()), error)) {
    WriteStandardError("winipcfg: cannot write '" + path + "': " + error + "\n");
    return kExitCannotWrite;
  }
  return kExitSuccess;
}

std::string FindPrimaryIPv4() { return FormatIpv4(ChoosePrimary(ReadSnapshot()).address); }

}  // namespace winipcfg
