#pragma once

#include <memory>
#include <string>

#include "reports/report_reader.h"

namespace sondel {

// Opens the report at the UTF-8 `path` for the bounded reader. Never follows a link (on Windows a reparse point) in
// the last step and never waits: a FIFO, a device, a folder, a link or a file that another user made gives nothing.
std::unique_ptr<ReportSource> OpenReportFile(const std::string& path);

}  // namespace sondel
