#pragma once

#include <string>
#include <vector>

namespace winipcfg {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitCannotWrite = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitCannotRead = 3;

// The whole tool: `arguments` are the words after the program name, in UTF-8. Returns the exit status.
int Run(const std::vector<std::string>& arguments);

}  // namespace winipcfg
