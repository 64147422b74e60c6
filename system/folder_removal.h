#pragma once

#include <string>

namespace sondel::win32 {

// Removes a folder with everything in it, subfolders too; links inside are removed, never followed. The report
// folder's own removal, for a folder that a caller made itself.
void RemoveReportFolder(const std::wstring& folder);

}  // namespace sondel::win32
