#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace sondel {

// How long a killed child is given to end. SIGKILL takes effect only once the child leaves the kernel: one that
// can't end by then is reaped by a later call instead, so that no caller is held for longer.
inline constexpr std::chrono::milliseconds kKilledChildGrace{1000};

// Starts command_line[0] (a path, never searched on PATH) with the other words as its arguments, in a process group
// of its own, and blocks until it ends or `limit` has passed; a program still running then is killed and reaped, as
// WaitForExit does. Whatever it started in its group is killed either way. True only when it was started and ended by
// itself within the limit with exit status 0.
bool RunAndWait(const std::vector<std::string>& command_line, std::chrono::milliseconds limit);

// Blocks until the child `pid` ends or `limit` has passed, then gives its wait status and reaps it; a child still
// running then is killed, and the result is empty. It is reaped within kKilledChildGrace, or else by a later call
// once it has ended, so that it blocks for no more than `limit` and the grace. A process group that the child leads
// is killed before the child is reaped.
std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds limit);

}  // namespace sondel
