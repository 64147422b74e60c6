#pragma once

#include <memory>
#include <string>

#include "platform/report_reader.h"

namespace sondel::win32 {

// Opens the report `path` for the bounded reader. A reparse point is opened as itself, never followed, and refused
// with everything else that is no plain file on a disk, and so is a file that someone else made.
std::unique_ptr<ReportSource> OpenReportFile(const std::wstring& path);

}  // namespace sondel::win32
