#include "winipcfg/tool.h"

#include <cstddef>
#include <optional>
#include <string>

#include "sondel_version.h"
#include "winipcfg/report.h"
#include "winipcfg/system.h"

namespace winipcfg {
namespace {

constexpr const char kUsage[] =
    "Usage: winipcfg [/Batch FILE]\n"
    "Shows this computer's IP configuration.\n"
    "\n"
    "  (no argument)         print the report to standard output\n"
    "  /Batch FILE           write the report to FILE: a file is replaced in one step,\n"
    "                        a device or pipe (/dev/stdout, NUL) is written in place\n"
    "  /Version, --version   print the version\n"
    "  /?, --help            show this help\n"
    "\n"
    "/Batch and /Version may be written in any case. Line 6 of the report holds the\n"
    "primary IPv4 address from character 32 on.\n"
    "\n"
    "Exit status: 0 written, 1 could not write (the report or the standard output),\n"
    "2 wrong usage, 3 the system did not list its network adapters.\n";

constexpr const char kVersion[] = "winipcfg " SONDEL_VERSION "\n";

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

// Words the user gave are echoed as the report writes names, so that none can steer the terminal.
// Appended, not concatenated: GCC 12 at -O3 takes "'" + text for an overlapping copy (-Wrestrict), in the release
// build only.
std::string Quoted(const std::string& word) {
  std::string quoted = "'";
  quoted += EscapeName(word);
  quoted += '\'';
  return quoted;
}

int UsageError(const std::string& problem) {
  WriteStandardError("winipcfg: " + problem + "\n" + "Try 'winipcfg /?' for help.\n");
  return kExitUsage;
}

// Text that did not reach its reader (a full disk, a closed pipe) is a failure, not a success.
int PrintOrFail(std::string_view text) {
  std::string error;
  if (WriteStandardOutput(text, error)) return kExitSuccess;
  WriteStandardError("winipcfg: cannot write the standard output: " + error + "\n");
  return kExitCannotWrite;
}

// The report, or nothing when the system would not say what it holds; then nothing is written and the status says so.
std::optional<std::string> ReportOrFail() {
  const Snapshot snapshot = ReadSnapshot();
  if (snapshot.adapters_listed) return WriteReport(snapshot);
  WriteStandardError("winipcfg: the system did not list its network adapters\n");
  return std::nullopt;
}

}  // namespace

int Run(const std::vector<std::string>& arguments) {
  if (arguments.empty()) {
    const std::optional<std::string> report = ReportOrFail();
    return report ? PrintOrFail(*report) : kExitCannotRead;
  }
  const std::string& first = arguments.front();
  const bool help = first == "/?" || first == "--help";
  const bool version = first == "--version" || SameIgnoringCase(first, "/version");
  if (help || version) {
    if (arguments.size() > 1) return UsageError("unexpected argument " + Quoted(arguments[1]));
    return PrintOrFail(help ? kUsage : kVersion);
  }
  if (!SameIgnoringCase(first, "/batch")) return UsageError("unknown argument " + Quoted(first));
  if (arguments.size() < 2 || arguments[1].empty()) return UsageError("/Batch needs a file name");
  if (arguments.size() > 2) return UsageError("unexpected argument " + Quoted(arguments[2]));

  const std::string& path = arguments[1];
  const std::optional<std::string> report = ReportOrFail();
  if (!report) return kExitCannotRead;
  std::string error;
  if (!WriteReportFile(path, *report, error)) {
    WriteStandardError("winipcfg: cannot write " + Quoted(path) + ": " + error + "\n");
    return kExitCannotWrite;
  }
  return kExitSuccess;
}

}  // namespace winipcfg
