#pragma once

#include <string>

namespace sondel::win32 {

// A folder of its own for this run inside the user's temporary folder, with a random name, removed with its
// contents when the owner goes. The tool writes its reports there instead of the root of drive C. The path is empty
// when no folder could be made.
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

// Removes a report folder with the files in it; the tool writes nothing else there.
void RemoveReportFolder(const std::wstring& folder);

}  // namespace sondel::win32
