// The ways a Linux desktop gives the hot key, which hot_key_linux.cpp chooses between.
#pragma once

#include <memory>
#include <string>

#include "desktop/hot_key/hot_key_sys.h"

namespace kivo_desktop {

// The hot key as a grab on the X11 root window (hot_key_x11.cpp): works while any X11
// window has the focus. Null when another client holds the key or the display is no X11
// one; a hold not in force when no key of the keyboard map makes it yet (it is grabbed
// once one does, and the window told). Says on standard error why it is not in force, or
// gives that to `reason`.
std::unique_ptr<HotKeyHold> GrabOnX11(HWND hwnd, int id, UINT modifiers, UINT key, bool& inForce,
                                      std::string* reason = nullptr);

// The hot key as a shortcut of a Wayland desktop, asked of its portal (hot_key_portal.cpp),
// with the X11 grab where the portal cannot give it; the window is told later what became
// of it. `asked` is false while another copy of Kivo holds it (said on standard error):
// it is asked for once that copy has gone.
std::unique_ptr<HotKeyHold> HoldThroughPortal(HWND hwnd, int id, UINT modifiers, UINT key, bool& asked);

}  // namespace kivo_desktop
