#pragma once

namespace sondel {

// One bar per Wayland display: a lock held for the whole run on a file named for WAYLAND_DISPLAY in the user's
// runtime folder. False when another bar holds it; true also when the folder can't be trusted or used, so that a
// bar always shows rather than none. The kernel drops the lock with the bar's last descriptor, however it ended.
bool ClaimWaylandDisplay();

}  // namespace sondel
