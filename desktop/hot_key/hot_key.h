// Kivo's global hot key: held for a window as long as its HotKey lives, whichever way
// the system or the desktop gives it (Win32's RegisterHotKey, a grab on the X11 root
// window with XInput 2's raw keys, a Wayland desktop's portal). The window learns of
// the key only through its messages.
#pragma once

#include <memory>

#include "platform/winapi.h"

// What became of a hot key that the desktop grants later than the HotKey is made
// (a Wayland desktop's portal), or takes back (a new X11 keyboard map). Sent, not
// posted, to the window that holds it: wParam is one of HotKeyState, lParam the key's
// name as the desktop writes it ("Ctrl+Alt+D", a const char*), or 0 for the key the
// window asked for. Windows decides at once: a HotKey not in force is its "taken", and
// told in force once its holder lets it go (so is an X11 grab).
constexpr UINT WM_HOTKEY_STATE = WM_APP + 0x312;  // after WM_HOTKEY's number, clear of the tests' own
enum HotKeyState : WPARAM { HOTKEY_IN_FORCE = 0, HOTKEY_NO_KEY = 1, HOTKEY_TAKEN = 2 };

namespace kivo_desktop {
class HotKeyHold;  // hot_key_sys.h
}

// `modifiers` (MOD_CONTROL, MOD_ALT, MOD_SHIFT) and `key` (a capital letter) for
// `hwnd`: each press reaches the window as WM_HOTKEY with `id`, as Win32's hot key does,
// until the HotKey goes.
class HotKey {
public:
    HotKey(HWND hwnd, int id, UINT modifiers, UINT key);
    ~HotKey();
    HotKey(const HotKey&) = delete;
    HotKey& operator=(const HotKey&) = delete;

    // False when the key cannot be had now: another program, or another copy of Kivo,
    // holds it (on X11 also: no key of the keyboard map makes it yet). The window is
    // told once it is had.
    bool InForce() const { return m_inForce; }

private:
    std::unique_ptr<kivo_desktop::HotKeyHold> m_hold;
    bool m_inForce = false;
};
