#pragma once

namespace sondel::win32 {

// One bar per desktop: claims this Windows session for this bar until the program ends. False when another bar
// holds the session already, and also when anything else holds the bar's name or the claim can't be made: then
// the start ends, as a second bar must never run.
bool ClaimDesktop();

}  // namespace sondel::win32
