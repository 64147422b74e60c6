#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace sondel {

// Starts command_line[0] (a full path, never searched for) with the other words as its arguments, in a process group
// (on Windows a job) of its own, and blocks until it ends or `limit` has passed; a program still running then is
// killed and reaped. Whatever it started in its group is killed either way. `state` is how Windows shows the
// program's window; elsewhere the tool has none. Its standard input, output and error are the null device: nothing
// that it prints reaches the caller's own output. True only when it was started and ended by itself within the limit
// with exit status 0.
bool RunAndWait(const std::vector<std::string>& command_line, std::chrono::milliseconds limit,
                WindowState state = WindowState::kShowMinimized);

}  // namespace sondel
