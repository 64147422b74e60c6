#include "reports/report_folder_rule.h"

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

std::optional<std::string> ReportNameIn(std::string_view folder, std::string_view path, std::string_view separators) {
  if (path.size() <= folder.size() + 1 || !path.starts_with(folder) || path[folder.size()] != separators.front())
    return std::nullopt;
  const std::string_view name = path.substr(folder.size() + 1);
  if (name.find_first_of(separators) != std::string_view::npos || name == "." || name == ".." ||
      name == kReportFolderMarkerName)
    return std::nullopt;
  return std::string(name);
}

}  // namespace sondel
