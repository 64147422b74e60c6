#pragma once

#include <string>
#include <vector>

#include "run_program.h"

namespace winipcfg_test {

// As RunProgram, with standard output into the end of `file`, opened to append as `>>` opens it.
Outcome RunProgramAppendingTo(const std::vector<std::string>& argv, const std::string& file);
// As RunProgram, with standard output into a pipe whose reader has gone before the program starts.
Outcome RunProgramWithoutReader(const std::vector<std::string>& argv);

}  // namespace winipcfg_test
