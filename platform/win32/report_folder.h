#pragma once

#include <string>

namespace sondel::win32 {

// A folder of its own for this run inside the user's temporary folder (TEMP or TMP; where that can't be used, the
// local temporary folder of the user's profile), with a random name, removed with all it holds when the owner
// goes. The tool writes its reports there instead of the root of drive C. The path is empty when no folder could
// be made.
class ReportFolder {
 public:
  ReportFolder();
  ~ReportFolder();
  ReportFolder(const ReportFolder&) = delete;
  ReportFolder& operator=(const ReportFolder&) = delete;

  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

// Removes a report folder with everything in it, subfolders too; links inside are removed, never followed.
void RemoveReportFolder(const std::wstring& folder);

}  // namespace sondel::win32
