// What each system's file of the hot key gives (hot_key_win32.cpp; on Linux
// hot_key_linux.cpp with the X11 grab and the portal behind it).
#pragma once

#include <memory>
#include <string>

#include "platform/winapi.h"

namespace kivo_desktop {

// A system's hold of a hot key, let go when it is destroyed.
class HotKeyHold {
public:
    virtual ~HotKeyHold() = default;
};

// "Ctrl+Alt+S" for MOD_CONTROL | MOD_ALT and 'S', for the lines the player is told (hot_key.cpp).
std::string HotKeyName(UINT modifiers, UINT key);

// Holds the hot key for `hwnd` (HotKey's constructor); null when it cannot be had at all.
// `inForce` says whether it works now.
std::unique_ptr<HotKeyHold> HoldHotKey(HWND hwnd, int id, UINT modifiers, UINT key, bool& inForce);

}  // namespace kivo_desktop
