#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The two direct calls into the window system and the desktop shell. Each backend defines them: on Windows they
// bind their system functions at the first call; elsewhere they reach the same effects by the desktop's own means.
namespace sondel {

// A 16-bit boolean in the Windows style: 0 is false, any other value true; true is written as -1.
using Flag16 = std::int16_t;
inline constexpr Flag16 kTrue = -1;
inline constexpr Flag16 kFalse = 0;

// Puts the window into the topmost group (any nonzero flag) or takes it out of it (0). Gives kTrue when the
// window system took the change, kFalse when it refused, and nothing when the call itself could not be made.
std::optional<Flag16> SetTopmost(std::uint32_t window_handle, Flag16 topmost);

// Hands a document name or URL to the desktop's opener, not waiting for it. Gives the shell's result (above 32
// on success), or nothing when the call itself could not be made.
std::optional<std::int32_t> ShellOpen(std::string_view target);

}  // namespace sondel
