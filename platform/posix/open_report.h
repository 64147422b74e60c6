#pragma once

#include <memory>
#include <string>

#include "platform/report_reader.h"

namespace sondel {

// Opens the report `path` relative to the open folder `folder` (or to the current folder with AT_FDCWD) for the
// bounded reader. Never follows a link in the last step and never waits: a FIFO, a device, a folder, a link or a
// file of another user gives nothing.
std::unique_ptr<ReportSource> OpenReportFile(int folder, const std::string& path);

}  // namespace sondel
