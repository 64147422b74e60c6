#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "app/form1.h"
#include "platform/platform.h"

namespace sondel {

// The tool writes its report within milliseconds; a refresh's tool still running after this is hung and is killed.
inline constexpr std::chrono::milliseconds kRefreshToolLimit{5000};
// The start-up's tool may meet a log-in's storm of starts, a virus scan of a program not seen before or a loaded
// machine, and seconds go by before it even runs: it gets longer, as a start that fails shows no bar at all.
inline constexpr std::chrono::milliseconds kStartupToolLimit{30000};

// The address sits on the report's sixth line from character 32, at most 100 characters.
inline constexpr int kAddressLine = 6;
inline constexpr std::size_t kAddressFirstCharacter = 32;
inline constexpr std::size_t kAddressMaxCharacters = 100;
// Of the sixth line nothing after this character is ever needed, and of the lines before it nothing at all.
inline constexpr std::size_t kAddressLastCharacter = kAddressFirstCharacter + kAddressMaxCharacters - 1;

struct CaptureCall {
  std::vector<std::string> command_line;
  std::string report_path;
  std::chrono::milliseconds tool_limit;
};

// The tool's command line (its own path, the batch switch and the report path as the last word) and how long it
// may run.
CaptureCall StartupCall(Platform& platform);
CaptureCall RefreshCall(Platform& platform);

// Characters (not bytes) 32 to 131 of a UTF-8 line, as far as the line reaches; exactly as read.
std::string AddressText(std::string_view line);

bool CaptureAddress(Form1& form, Platform& platform, const CaptureCall& call);

}  // namespace sondel
