#pragma once

#include <windows.h>

namespace sondel::win32 {

// One bar per desktop: claims this Windows session for this bar until the program ends. False when another bar
// holds the session already, and also when anything else holds the bar's name or the claim can't be made: then
// the start ends, as a second bar must never run.
// A start that finds a bar running asks it, before it ends, to come back into sight.
bool ClaimDesktop();

// The running bar's side of that request: `message` is posted to `window` when a later start asks. The request is a
// named event of the session that only this user's processes may set.
void WhenAskedToShow(HWND window, UINT message);

}  // namespace sondel::win32
