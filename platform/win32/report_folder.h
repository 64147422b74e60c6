#pragma once

#include <string>

#include "platform/win32/unique_handle.h"

namespace sondel::win32 {

// A folder of its own for this run inside the user's temporary folder (TEMP or TMP; where that can't be used, the
// local temporary folder of the user's profile), with a random name, removed with all it holds when the owner
// goes. The tool writes its reports there instead of the root of drive C. The path is empty when no folder could
// be made. Its marker (platform/report_folder_rule.h) is held open for the whole run, so that no later start takes
// the folder for one that a killed bar left.
class ReportFolder {
 public:
  ReportFolder();
  ~ReportFolder();
  ReportFolder(const ReportFolder&) = delete;
  ReportFolder& operator=(const ReportFolder&) = delete;

  // Removes, with what they hold, the folders that bars no longer running left where ReportFolder puts them: only
  // those that the rule proves a bar's and whose marker nobody holds; anything else is left whole. Each call looks at
  // a bounded number of them, from a place chosen at random; the calls of later starts take the rest.
  static void RemoveAbandoned();

  const std::wstring& path() const { return path_; }
  // Removes the folder with everything in it now, the marker too; the end of the owner then has nothing to do.
  void Remove();

 private:
  std::wstring path_;
  UniqueHandle marker_;
  bool removed_ = false;
};

// Removes a report folder with everything in it, subfolders too; links inside are removed, never followed.
void RemoveReportFolder(const std::wstring& folder);

}  // namespace sondel::win32
