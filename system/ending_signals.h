#pragma once

#include <signal.h>

#include <array>

namespace sondel {

// The signals whose handlers the bar sets, so that it ends through its clean-up (SignalExit); the only ones that a
// child the process runner starts sets back to their default before it runs its program.
inline constexpr std::array<int, 3> kEndingSignals{SIGTERM, SIGINT, SIGHUP};

}  // namespace sondel
