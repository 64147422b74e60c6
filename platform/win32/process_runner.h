#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace sondel::win32 {

// Starts command_line[0] (a full path, never searched for) with the other words as its arguments, shown as
// `state`, in a job of its own, and blocks until it ends or `limit` has passed; a program still running then is
// killed. Whatever it started in its job is killed either way. True only when it was started and ended by itself
// within the limit with exit status 0.
bool RunAndWait(const std::vector<std::string>& command_line, WindowState state, std::chrono::milliseconds limit);

}  // namespace sondel::win32
