#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace sondel {

// Starts command_line[0] (a path, never searched on PATH) with the other words as its arguments, in a process group
// of its own, and blocks until it ends or `limit` has passed; a program still running then is killed and reaped.
// Whatever it started in its group is killed either way. True only when it was started and ended by itself within
// the limit with exit status 0.
bool RunAndWait(const std::vector<std::string>& command_line, std::chrono::milliseconds limit);

// Blocks until the child `pid` ends or `limit` has passed, then gives its wait status; a child still running then is
// killed and reaped, and the result is empty. A process group that the child leads is killed before it is reaped.
std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds limit);

}  // namespace sondel
