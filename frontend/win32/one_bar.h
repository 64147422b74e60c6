#pragma once

namespace sondel::win32 {

// One bar per desktop: claims this Windows session for this bar until the program ends. False when another bar
// holds the session already; true also when the system can't tell, so that a bar always shows rather than none.
bool ClaimDesktop();

}  // namespace sondel::win32
