#pragma once

#include <memory>
#include <string>

#include "reports/report_reader.h"

namespace sondel {

// OpenReportFile relative to the open folder `folder` (or to the current folder with AT_FDCWD).
std::unique_ptr<ReportSource> OpenReportAt(int folder, const std::string& path);

}  // namespace sondel
