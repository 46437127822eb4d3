// The X server (x11.cpp): the display check at start-up.
#pragma once

struct xcb_connection_t;

namespace kivo_qt {

// A connection of Kivo's own to the display that DISPLAY names; null when it does not answer.
xcb_connection_t* ConnectDisplay();
void DisconnectDisplay(xcb_connection_t* connection);

}  // namespace kivo_qt
