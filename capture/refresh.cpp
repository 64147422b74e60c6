#include "capture/refresh.h"

#include "capture/capture_address.h"

namespace sondel {
namespace {

void RefreshUnlessBusy(Form1& form, Platform& platform) {
  if (form.ending) return;
  if (platform.Busy()) {
    form.refresh_dropped = true;
    return;
  }
  form.refresh_dropped = false;
  // A failed refresh is silent: the bar keeps its text and the next tick starts afresh.
  const CaptureCall call = RefreshCall(platform);
  CaptureAddress(form, platform, call);
}

}  // namespace

void Timer1_Timer(Form1& form, Platform& platform) { RefreshUnlessBusy(form, platform); }

void AddressChanged(Form1& form, Platform& platform) {
  if (form.address_change_pending) return;
  form.address_change_pending = true;
  platform.StartSettleTimer(kAddressChangeSettle);
}

void AddressChangeSettled(Form1& form, Platform& platform) {
  form.address_change_pending = false;
  RefreshUnlessBusy(form, platform);
}

void CatchUpDroppedRefresh(Form1& form, Platform& platform) {
  if (form.refresh_dropped) RefreshUnlessBusy(form, platform);
}

}  // namespace sondel
