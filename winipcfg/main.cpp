// winipcfg: this computer's IP configuration as a short report; `/Batch FILE` writes it to FILE.

#include <string>
#include <vector>

#include "winipcfg/tool.h"

#ifdef _WIN32
#include <windows.h>

#include "system/win32_text.h"

// wmain, so that file names outside the ANSI code page arrive intact.
int wmain(int argc, wchar_t** argv) {
  // Libraries loaded from here on come from System32 alone, never from the tool's folder; the tool imports only
  // Known DLLs, which never come from elsewhere.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(sondel::win32::WideToUtf8(argv[i]));
  return winipcfg::Run(arguments);
}
#else
#include <signal.h>

int main(int argc, char** argv) {
  // A reader that went away (`winipcfg | head -c1`) is a write that failed, reported with status 1, not a death.
  signal(SIGPIPE, SIG_IGN);
  return winipcfg::Run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
