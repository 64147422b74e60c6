#include <windows.h>
// After windows.h, which it builds on.
#include <commctrl.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/form1.h"
#include "frontend/win32/form1_window.h"
#include "frontend/win32/handles.h"
#include "frontend/win32/one_bar.h"
#include "frontend/win32/win32_platform.h"
#include "handlers/start_up.h"
#include "system/late_bound.h"
#include "system/report_folder.h"

namespace {

using sondel::ReportFolder;
using sondel::win32::ComApartment;
using sondel::win32::Form1Window;
using sondel::win32::LateBound;
using sondel::win32::Win32Platform;

// A program without a console has a standard error only where its starter gave it one (a redirection, a pipe).
void WriteStandardErrorLine(std::string_view text) {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  const std::string line = std::string(text) + "\r\n";
  DWORD written = 0;
  WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// The bar's start in this session, in the steps that the core's StartUp puts in order.
class Win32StartUp final : public sondel::StartUpSteps {
 public:
  Win32StartUp(HINSTANCE instance, sondel::Form1& form, Win32Platform& platform, std::wstring program_folder)
      : instance_(instance), form_(form), platform_(platform), program_folder_(std::move(program_folder)) {}

  bool ClaimDesktop() override { return sondel::win32::ClaimDesktop(); }
  void SayOnStandardError(std::string_view line) override { WriteStandardErrorLine(line); }

  bool MakeReportFolder() override {
    reports_ = ReportFolder::Make();
    if (reports_) platform_.UseReportFolder(*reports_);
    // An empty folder would put the tool or the reports at the root of the current drive.
    return !program_folder_.empty() && reports_;
  }

  bool BuildWindow() override {
    // The shell and WIC both want an apartment-threaded COM on the UI thread before their first call.
    com_.emplace();
    // Common controls is no Known DLL: bound at run time from System32 (the manifest picks its version).
    static LateBound<decltype(::InitCommonControlsEx)> init_common_controls{"comctl32", "InitCommonControlsEx"};
    if (auto* init = init_common_controls.Get()) {
      INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES};
      init(&controls);
    }
    window_.emplace(instance_, form_, platform_);
    return window_->handle() != nullptr;
  }

  void SubscribeAddressChanges() override { window_->SubscribeAddressChanges(); }
  void Show() override { window_->Show(); }
  void StartTimer1(std::chrono::milliseconds first_tick) override { window_->StartTimer1(first_tick); }
  // Show has painted the window already.
  void OnceShown(std::function<void()> later) override { later(); }
  void StartAddressWatch() override { window_->StartAddressWatch(); }
  void RemoveAbandonedReportFolders() override { ReportFolder::RemoveAbandoned(); }
  // The window's class carries the icon from its registration on.
  void SetWindowIcon() override {}
  std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }

  int Run() { return window_->Run(); }

 private:
  HINSTANCE instance_;
  sondel::Form1& form_;
  Win32Platform& platform_;
  std::wstring program_folder_;
  std::optional<ReportFolder> reports_;
  std::optional<ComApartment> com_;
  std::optional<Form1Window> window_;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  // Every library loaded from here on, by the program or by the system's own, comes from System32: a DLL planted
  // beside the program is never loaded. The program imports only Known DLLs, which never come from elsewhere.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  const std::wstring program_folder = sondel::win32::ProgramFolder();
  sondel::win32::Win32Platform platform(program_folder + L"\\" + sondel::win32::kToolFileName);
  sondel::Form1 form;
  Win32StartUp steps(instance, form, platform, program_folder);
  if (const std::optional<int> status = sondel::StartUp(form, platform, steps)) return *status;
  return steps.Run();
}
