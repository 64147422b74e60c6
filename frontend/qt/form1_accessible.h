#pragma once

namespace sondel {

// Lets assistive technology see the bar as the window "Sondel" and, while the command menu is open, the menu and
// its rows among the window's children: Qt leaves popups out of the accessible tree. Call before the window exists.
void InstallForm1Accessibility();

}  // namespace sondel
