#pragma once

// What each system provides to the portable tool: adapters_<system>.cpp gathers the snapshot, output_<system>.cpp
// writes the results out. Exactly one of each is linked.

#include <cstdint>
#include <string>
#include <string_view>

#include "winipcfg/report.h"

namespace winipcfg {

// A public address (8.8.8.8): the system is only asked which route and source address it would use toward it, as
// toward any host on the internet; nothing is sent to it.
inline constexpr std::uint32_t kInternetAddress = 0x08080808;

// Asks the kernel for the adapters and the route toward the internet; sends no packet, starts no program.
Snapshot ReadSnapshot();

// Writes `content` to the file that `path` (UTF-8) names. A file named directly is replaced in one step: a reader
// sees the old file or the whole new one, and on failure nothing is left behind. A device or a pipe, and on POSIX
// the file a link leads to, is written where it is, as a shell's redirection writes it; anything else is refused.
// On failure `error` says why, for a person to read.
bool WriteReportFile(const std::string& path, std::string_view content, std::string& error);

// False when the text could not all be written; `error` then says why.
bool WriteStandardOutput(std::string_view text, std::string& error);
void WriteStandardError(std::string_view text);

}  // namespace winipcfg
