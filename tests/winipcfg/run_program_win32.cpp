#include "run_program.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <thread>

#include "support.h"
#include "system/win32_text.h"

namespace winipcfg_test {
namespace {

constexpr DWORD kTimeLimitMilliseconds = 20000;

void Drain(HANDLE pipe, std::string* sink) {
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) sink->append(buffer, got);
  CloseHandle(pipe);
}

}  // namespace

std::string Tool() {
  std::string tool = Setting("WINIPCFG");
  // Under Wine the build tree's Unix path is reached through drive Z:, the Unix root.
  if (!tool.empty() && tool.front() == '/') {
    std::replace(tool.begin(), tool.end(), '/', '\\');
    tool = "Z:" + tool;
  }
  return tool;
}

Outcome RunProgram(const std::vector<std::string>& argv, const std::string& output_file) {
  Outcome outcome;
  std::vector<std::wstring> words;
  for (const std::string& word : argv) words.push_back(sondel::win32::Utf8ToWide(word));
  std::wstring command_line = sondel::win32::QuoteCommandLine(words);

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out_read = nullptr, out_write = nullptr, err_read = nullptr, err_write = nullptr;
  if (!CreatePipe(&out_read, &out_write, &inherit, 0)) return outcome;
  if (!CreatePipe(&err_read, &err_write, &inherit, 0)) {
    CloseHandle(out_read);
    CloseHandle(out_write);
    return outcome;
  }
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  if (!output_file.empty()) {
    CloseHandle(out_write);
    out_write = CreateFileW(sondel::win32::Utf8ToWide(output_file).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  PROCESS_INFORMATION process{};
  const std::wstring program = sondel::win32::Utf8ToWide(argv.front());
  const BOOL started = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                      nullptr, nullptr, &startup, &process);
  CloseHandle(out_write);
  CloseHandle(err_write);
  std::thread output(Drain, out_read, &outcome.output);
  std::thread errors(Drain, err_read, &outcome.errors);
  if (started) {
    if (WaitForSingleObject(process.hProcess, kTimeLimitMilliseconds) == WAIT_OBJECT_0) {
      DWORD status = 0;
      GetExitCodeProcess(process.hProcess, &status);
      outcome.ended = true;
      outcome.exit_status = static_cast<int>(status);
    } else {
      TerminateProcess(process.hProcess, 1);
      WaitForSingleObject(process.hProcess, kTimeLimitMilliseconds);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  output.join();
  errors.join();
  return outcome;
}

}  // namespace winipcfg_test
