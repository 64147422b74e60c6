#include "system/process_runner.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "system/unique_handle.h"
#include "system/win32_text.h"

namespace sondel {

using namespace win32;

namespace {

// A process given its limit to end after TerminateProcess; it only has to be reaped.
constexpr DWORD kReapLimitMs = 5000;

}  // namespace

bool RunAndWait(const std::vector<std::string>& command_line, std::chrono::milliseconds limit, WindowState state) {
  if (command_line.empty()) return false;
  std::vector<std::wstring> words;
  words.reserve(command_line.size());
  for (const std::string& word : command_line) words.push_back(Utf8ToWide(word));
  std::wstring line = QuoteCommandLine(words);

  // The tool and everything it starts run in a job of their own: they all go when the tool has ended or run past
  // its limit, and with the bar itself, whose handle is the job's last (kill on close).
  UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!job || !SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits)))
    return false;

  // The standard streams are the null device: nothing reaches the program on its input, and nothing it prints
  // reaches the bar's own output (under Wine the session's log) or a console. That handle alone is inherited, none
  // of the bar's others.
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  UniqueHandle null_device(
      OpenedFile(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                             OPEN_EXISTING, 0, nullptr)));
  SIZE_T list_size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::vector<unsigned char> list_memory(list_size);
  auto* const list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
  if (!null_device || list_size == 0 || !InitializeProcThreadAttributeList(list, 1, 0, &list_size)) return false;
  HANDLE streams = null_device.get();
  const bool listed = UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &streams, sizeof streams,
                                                nullptr, nullptr) != 0;

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
  startup.StartupInfo.wShowWindow = static_cast<WORD>(state);
  startup.StartupInfo.hStdInput = streams;
  startup.StartupInfo.hStdOutput = streams;
  startup.StartupInfo.hStdError = streams;
  startup.lpAttributeList = list;
  PROCESS_INFORMATION started{};
  // The program is named by its full path, so nothing is looked up on the search path; CREATE_NO_WINDOW keeps a
  // console from flashing up. It starts suspended, so that it is in the job before it can start anything.
  const bool created = listed && CreateProcessW(words.front().c_str(), line.data(), nullptr, nullptr, TRUE,
                                                CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT,
                                                nullptr, nullptr, &startup.StartupInfo, &started);
  DeleteProcThreadAttributeList(list);
  if (!created) return false;
  UniqueHandle process(started.hProcess);
  UniqueHandle thread(started.hThread);
  if (!AssignProcessToJobObject(job.get(), process.get())) {
    TerminateProcess(process.get(), 1);
    WaitForSingleObject(process.get(), kReapLimitMs);
    return false;
  }
  ResumeThread(thread.get());

  const DWORD wait = static_cast<DWORD>(std::min<long long>(limit.count(), INFINITE - 1));
  const bool ended = WaitForSingleObject(process.get(), wait) == WAIT_OBJECT_0;
  // Whatever of the job still runs goes now: the tool past its limit, or children it left behind.
  TerminateJobObject(job.get(), 1);
  if (!ended) {
    WaitForSingleObject(process.get(), kReapLimitMs);
    return false;
  }
  // A tool that failed may still have left a report behind: only its own word that it worked counts.
  DWORD exit_code = 1;
  return GetExitCodeProcess(process.get(), &exit_code) && exit_code == 0;
}

}  // namespace sondel
