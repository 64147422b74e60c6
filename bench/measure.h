#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// Middle value of the samples (the mean of the two middle ones for an even count); noise on a shared machine
// moves it far less than it moves a mean.
double Median(std::vector<double> samples);
double NanosecondsSince(Clock::time_point start);

// One figure for scripts/bench, as "name value" on standard output.
void Emit(std::string_view name, double value);

// Parses a count from the command line; ends the program with a message when it is not one.
int CountArgument(const char* text);

struct Memory {
  double pss_kib = 0;
  double private_dirty_kib = 0;
  double anonymous_kib = 0;
};
// From /proc/PID/smaps_rollup: what the process costs the machine (PSS) and what it alone has written (private
// dirty).
std::optional<Memory> ReadMemory(pid_t pid);
int CountOpenDescriptors(pid_t pid);

struct Activity {
  double cpu_ns = 0;    // time on a CPU, summed over the process's threads (/proc/PID/task/*/schedstat)
  double switches = 0;  // voluntary and involuntary context switches, summed over the threads
};
std::optional<Activity> ReadActivity(pid_t pid);

// Starts `arguments` (arguments[0] a path, never looked up on PATH) with posix_spawn, standard output going to
// `standard_output` when given; nothing when it could not be started.
std::optional<pid_t> Spawn(const std::vector<std::string>& arguments,
                           const std::optional<std::string>& standard_output = std::nullopt);
// Asks the child to end (SIGTERM), kills it when it does not within `limit`, and reaps it either way.
void Terminate(pid_t pid, std::chrono::milliseconds limit);

}  // namespace bench
