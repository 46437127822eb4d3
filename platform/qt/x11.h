// The X server (x11.cpp): the display check at start-up, and where the keyboard is.
#pragma once

struct xcb_connection_t;

namespace kivo_qt {

// A connection of Kivo's own to the display that DISPLAY names; null when it does not answer.
xcb_connection_t* ConnectDisplay();
void DisconnectDisplay(xcb_connection_t* connection);

// The X window that has the keyboard's focus, as the server says now; false when Kivo's
// windows are on no X display.
bool InputFocus(unsigned long& window);

}  // namespace kivo_qt
