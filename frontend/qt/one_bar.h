#pragma once

#include <functional>
#include <string_view>

namespace sondel {

// The X selection that the running bar of a display owns, and the property that marks its owner window as a bar's.
inline constexpr std::string_view kOneBarSelection = "_ORG_EXAMPLE_SONDEL_BAR";

// One bar per desktop: claims this X display for this bar until the program ends. False when the display is held
// already, by another bar or by any other program that owns the selection; true also when the display can't tell,
// so that a bar always shows rather than none.
bool ClaimDesktop();

// When a later start finds this bar running, it asks it to come back into sight before it ends: `show` is called
// then. Only a client of the same X display can ask, as only one can see the bar at all.
void WhenAskedToShow(std::function<void()> show);

// From now on the claim is kept: taken by another program, it is taken back as soon as it is free again; taken by
// another bar (which can only happen when both saw it free), `end` is called and this bar gives way.
void KeepDesktopClaim(std::function<void()> end);

}  // namespace sondel
