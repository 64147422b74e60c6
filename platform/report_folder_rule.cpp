#include "platform/report_folder_rule.h"

#include <algorithm>

namespace sondel {
namespace {

// The tool's temporary files beside a report, as winipcfg/output_posix.cpp and output_win32.cpp name them.
constexpr std::string_view kToolTemporaryPrefixes[] = {".winipcfg-", "~winipcfg-"};

bool WrittenForTheBar(std::string_view name) {
  if (name == kStartupReportName || name == kRefreshReportName) return true;
  return std::any_of(std::begin(kToolTemporaryPrefixes), std::end(kToolTemporaryPrefixes),
                     [&](std::string_view prefix) { return name.size() > prefix.size() && name.starts_with(prefix); });
}

}  // namespace

bool ProvesAbandonedReportFolder(const std::vector<std::string>& names, std::string_view marker_text) {
  if (marker_text != kReportFolderMarkerText) return false;
  if (std::find(names.begin(), names.end(), kReportFolderMarkerName) == names.end()) return false;
  return std::all_of(names.begin(), names.end(),
                     [](const std::string& name) { return name == kReportFolderMarkerName || WrittenForTheBar(name); });
}

}  // namespace sondel
