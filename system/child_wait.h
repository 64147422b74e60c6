#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>

namespace sondel {

// How long a killed child is given to end. SIGKILL takes effect only once the child leaves the kernel: one that
// can't end by then is reaped by a later call instead, so that no caller is held for longer.
inline constexpr std::chrono::milliseconds kKilledChildGrace{1000};

// Blocks until the child `pid` ends or `limit` has passed, then gives its wait status and reaps it; a child still
// running then is killed, and the result is empty. It is reaped within kKilledChildGrace, or else by a later call
// once it has ended, so that it blocks for no more than `limit` and the grace. A process group that the child leads
// is killed before the child is reaped. RunAndWait waits for its program so.
std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds limit);

}  // namespace sondel
