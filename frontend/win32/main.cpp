#include <windows.h>
// After windows.h, which it builds on.
#include <commctrl.h>

#include <string>
#include <string_view>

#include "app/form1.h"
#include "frontend/win32/form1_window.h"
#include "frontend/win32/handles.h"
#include "frontend/win32/one_bar.h"
#include "frontend/win32/win32_platform.h"
#include "platform/win32/late_bound.h"
#include "platform/win32/report_folder.h"

namespace {

// A program without a console has a standard error only where its starter gave it one (a redirection, a pipe).
void WriteStandardErrorLine(std::string_view text) {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  const std::string line = std::string(text) + "\r\n";
  DWORD written = 0;
  WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  using namespace sondel::win32;
  // Every library loaded from here on, by the program or by the system's own, comes from System32: a DLL planted
  // beside the program is never loaded. The program imports only Known DLLs, which never come from elsewhere.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Started again (by hand, or at log-in as well): the bar that runs already is the one; this start shows nothing
  // and says why where someone reads standard error.
  if (!ClaimDesktop()) {
    WriteStandardErrorLine(sondel::kAlreadyRunningText);
    return 0;
  }
  // The shell and WIC both want an apartment-threaded COM on the UI thread before their first call.
  ComApartment com;
  // Common controls is no Known DLL: bound at run time from System32 (the manifest picks its version).
  static LateBound<decltype(::InitCommonControlsEx)> init_common_controls{"comctl32", "InitCommonControlsEx"};
  if (auto* init = init_common_controls.Get()) {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES};
    init(&controls);
  }

  const std::wstring program_folder = ProgramFolder();
  // The folders of bars that were killed go first; this start is the one bar of the session now.
  ReportFolder::RemoveAbandoned();
  ReportFolder reports;
  Win32Platform platform(program_folder + L"\\" + kToolFileName, reports);
  Form1Window window(instance, platform);
  if (program_folder.empty() || reports.path().empty() || window.handle() == nullptr) {
    // Without these the bar can't capture or show anything: the start-up failure, as a failed capture gives. An
    // empty folder would put the tool or the reports at the root of the current drive.
    platform.ShowMessage(sondel::kStartupFailureText, sondel::MessageStyle::kIconExclamation, std::nullopt);
    return sondel::kStartupFailureStatus;
  }
  window.Load();
  return window.Run();
}
