#include "capture/address_change.h"

#include "capture/capture_address.h"

namespace sondel {

void AddressChanged(Form1& form, Platform& platform) {
  if (form.address_change_pending) return;
  form.address_change_pending = true;
  platform.StartSettleTimer(kAddressChangeSettle);
}

void AddressChangeSettled(Form1& form, Platform& platform) {
  form.address_change_pending = false;
  if (platform.Busy()) return;
  Timer1_Timer(form, platform);
}

}  // namespace sondel
