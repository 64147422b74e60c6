#include "handlers/start_up.h"

#include "handlers/form1_handlers.h"

namespace sondel {

std::chrono::milliseconds Timer1FirstTick(std::chrono::steady_clock::duration start_up_took) {
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(start_up_took);
  const std::chrono::milliseconds interval{kTimer1IntervalMs};
  return took >= interval ? std::chrono::milliseconds{0} : interval - took;
}

std::optional<int> StartUp(Form1& form, Platform& platform, StartUpSteps& steps) {
  // Started again (by hand, or at log-in as well): the bar that runs already is the one; this start shows nothing.
  if (!steps.ClaimDesktop()) {
    steps.SayOnStandardError(kAlreadyRunningText);
    return 0;
  }
  if (!steps.MakeReportFolder() || !steps.BuildWindow()) {
    // Without these the bar can't capture or show anything: the start-up failure, as a failed capture gives.
    platform.ShowMessage(kStartupFailureText, MessageStyle::kIconExclamation, std::nullopt);
    return kStartupFailureStatus;
  }
  const std::chrono::steady_clock::time_point created = steps.Now();
  // Before the capture: a change while the tool runs is kept for the watch, which reads it once the bar shows.
  steps.SubscribeAddressChanges();
  Form_Load(form, platform);
  if (form.ending) return kStartupFailureStatus;
  steps.Show();
  steps.StartTimer1(Timer1FirstTick(steps.Now() - created));
  // What no one needs to see first waits until the window is on its way: the watch's listing, the folders that
  // killed bars could not remove, and the icon (the bar has no taskbar entry).
  steps.OnceShown([&steps] {
    steps.StartAddressWatch();
    steps.RemoveAbandonedReportFolders();
    steps.SetWindowIcon();
  });
  return std::nullopt;
}

}  // namespace sondel
