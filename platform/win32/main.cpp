#include <windows.h>
// After windows.h, which it builds on.
#include <commctrl.h>

#include "platform/win32/form1_window.h"
#include "platform/win32/handles.h"
#include "platform/win32/win32_platform.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  using namespace sondel::win32;
  // The shell and WIC both want an apartment-threaded COM on the UI thread before their first call.
  ComApartment com;
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  PrivateReportFolder reports;
  Win32Platform platform(ProgramFolder() + L"\\" + kToolFileName, reports.path());
  Form1Window window(instance, platform);
  window.Load();
  return window.Run();
}
