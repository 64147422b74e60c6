#pragma once

#include <string_view>

namespace sondel {

// Runs one command through sway's IPC socket ($SWAYSOCK), as swaymsg does; false when there is no such socket of
// this user's, when sway gives no answer within a bound, or when the command failed. Sway keeps XWayland windows
// where it wants them and answers only its own commands: a floating window that asks to be moved is centred.
bool RunSwayCommand(std::string_view command);

}  // namespace sondel
