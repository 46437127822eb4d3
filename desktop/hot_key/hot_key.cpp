// The hot key on every system: the holder's lifetime and the key's name.
#include "desktop/hot_key/hot_key.h"

#include "desktop/hot_key/hot_key_sys.h"

HotKey::HotKey(HWND hwnd, int id, UINT modifiers, UINT key)
{
    m_hold = kivo_desktop::HoldHotKey(hwnd, id, modifiers, key, m_inForce);
}

HotKey::~HotKey() = default;

std::string kivo_desktop::HotKeyName(UINT modifiers, UINT key)
{
    return std::string((modifiers & MOD_CONTROL) ? "Ctrl+" : "") + ((modifiers & MOD_ALT) ? "Alt+" : "") +
           ((modifiers & MOD_SHIFT) ? "Shift+" : "") + static_cast<char>(key);
}
