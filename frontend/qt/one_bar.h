#pragma once

namespace sondel {

// One bar per desktop: claims this X display for this bar until the program ends. False when another bar holds
// the display already; true also when the display can't tell, so that a bar always shows rather than none.
bool ClaimDesktop();

}  // namespace sondel
