#pragma once

#include <chrono>

#include "app/form1.h"
#include "platform/platform.h"

namespace sondel {

// One link coming up gives a link, an address and a route report within milliseconds: the first report arms the
// settle timer, the ones that follow before it runs out ride on it, and the burst gives one refresh.
inline constexpr std::chrono::milliseconds kAddressChangeSettle{300};

// The system reported a change of an address, a route or a link.
void AddressChanged(Form1& form, Platform& platform);

// The settle timer ran out: the refresh of Timer1's tick, dropped as a tick is while a capture, a box or the menu
// is under way. The next report or tick catches up.
void AddressChangeSettled(Form1& form, Platform& platform);

}  // namespace sondel
