#pragma once

#include <string>
#include <vector>

namespace winipcfg_test {

struct Outcome {
  bool ended = false;  // false: could not start, or killed at the time limit
  int exit_status = -1;
  std::string output;
  std::string errors;
};

// Runs argv[0] (a full path, UTF-8) with the other words as its arguments, no shell; collects both output streams.
// A program that runs past a few seconds is killed. With `output_file` its standard output goes to that file instead.
Outcome RunProgram(const std::vector<std::string>& argv, const std::string& output_file = {});

}  // namespace winipcfg_test
