// The X server (x11.cpp): the display check and the hot key's grab.
#pragma once

#include <string>

#include "platform/winapi.h"

struct xcb_connection_t;

namespace kivo_qt {

// A connection of Kivo's own to the display that DISPLAY names; null when it does not answer.
xcb_connection_t* ConnectDisplay();
void DisconnectDisplay(xcb_connection_t* connection);

// The hot key as a grab on the root window: works while any X11 window has the focus.
// Says on standard error why it cannot be had, or gives that to `reason`.
BOOL GrabHotKey(HWND hwnd, int id, UINT modifiers, UINT key, std::string* reason = nullptr);
BOOL UngrabHotKey(HWND hwnd, int id);
void UngrabHotKeys(HWND hwnd);

}  // namespace kivo_qt
