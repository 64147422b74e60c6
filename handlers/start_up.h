#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

#include "app/form1.h"
#include "platform/platform.h"

namespace sondel {

// What a front end does at its start, one step at a time; StartUp alone decides their order and what a failure
// leads to.
class StartUpSteps {
 public:
  virtual ~StartUpSteps() = default;

  // False when another bar holds this desktop already.
  virtual bool ClaimDesktop() = 0;
  // Writes a line where someone reads the program's standard error, if anyone does.
  virtual void SayOnStandardError(std::string_view line) = 0;
  // The run's private report folder and everything else without which no capture can run; false when any of it
  // can't be had.
  virtual bool MakeReportFolder() = 0;
  // Builds Form1's window, hidden; false when it can't be had.
  virtual bool BuildWindow() = 0;
  // Subscribes to the system's change reports; those that come keep, unread, until StartAddressWatch.
  virtual void SubscribeAddressChanges() = 0;
  // Shows the window with the focus in its first control.
  virtual void Show() = 0;
  // Starts Timer1: its first tick after `first_tick`, every later one an interval after the one before.
  virtual void StartTimer1(std::chrono::milliseconds first_tick) = 0;
  // Runs `later` once the window's first paint is on its way to the screen.
  virtual void OnceShown(std::function<void()> later) = 0;
  // Learns the addresses the system has now, and reads the reports that came since the subscription.
  virtual void StartAddressWatch() = 0;
  // Removes the report folders that killed bars left.
  virtual void RemoveAbandonedReportFolders() = 0;
  virtual void SetWindowIcon() = 0;

  virtual std::chrono::steady_clock::time_point Now() = 0;
};

// Timer1 runs from the window's creation: its first tick comes one interval after that, or at once when the
// start-up capture took longer, never before it has ended.
std::chrono::milliseconds Timer1FirstTick(std::chrono::steady_clock::duration start_up_took);

// The bar's whole start, through Form_Load to the shown window and what waits until it is shown. The status the
// program ends with at once, or nothing when the bar runs on in the event loop.
std::optional<int> StartUp(Form1& form, Platform& platform, StartUpSteps& steps);

}  // namespace sondel
