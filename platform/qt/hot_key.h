// The global hot key (hot_key.cpp): the desktop's portal on Wayland, else the X11 grab.
#pragma once

#include <string>

#include "platform/winapi.h"

namespace kivo_qt {

// A window's hot keys lapse when the window is destroyed.
void ReleaseHotKeys(HWND hwnd);
// "Ctrl+Alt+S" for MOD_CONTROL | MOD_ALT and 'S'.
std::string HotKeyName(UINT modifiers, UINT key);

}  // namespace kivo_qt
