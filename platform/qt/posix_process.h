#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace sondel {

// Starts command_line[0] (a path, never searched on PATH) with the other words as its arguments, and blocks until
// it ends or `limit` has passed; a program still running then is killed and reaped. True only when it was started
// and ended by itself within the limit.
bool RunAndWait(const std::vector<std::string>& command_line, std::chrono::milliseconds limit);

}  // namespace sondel
