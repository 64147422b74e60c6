#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace sondel {

// The bar has no command line of its own: only --help and --version are answered, on standard output and with no
// display needed; any other argument is ignored. Returns the exit status when one of the two was answered.
std::optional<int> AnswerCommandLine(std::span<const std::string_view> arguments);

}  // namespace sondel
