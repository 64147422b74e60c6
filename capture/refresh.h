#pragma once

#include <chrono>

#include "app/form1.h"
#include "platform/platform.h"

namespace sondel {

// The refreshes after start-up: Timer1's tick and the refresh after a reported address change. Both follow one
// rule: a refresh that falls due while a capture, a box or the menu is under way is dropped, and made up once, at
// once, when the box or menu has closed.

// One link coming up gives a link, an address and a route report within milliseconds: the first report arms the
// settle timer, the ones that follow before it runs out ride on it, and the burst gives one refresh.
inline constexpr std::chrono::milliseconds kAddressChangeSettle{300};

// Timer1 ticked.
void Timer1_Timer(Form1& form, Platform& platform);

// The system reported a change of an address, a route or a link.
void AddressChanged(Form1& form, Platform& platform);

// The settle timer ran out: the refresh of Timer1's tick.
void AddressChangeSettled(Form1& form, Platform& platform);

// A box or the menu has closed: one refresh if any fell due while it was open, however many did.
void CatchUpDroppedRefresh(Form1& form, Platform& platform);

}  // namespace sondel
