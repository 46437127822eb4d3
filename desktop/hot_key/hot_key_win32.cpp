// The hot key on Windows: the system's own, which decides at once.
#include "desktop/hot_key/hot_key_sys.h"

namespace kivo_desktop {

namespace {
class Win32HotKey final : public HotKeyHold {
public:
    Win32HotKey(HWND hwnd, int id) : m_hwnd(hwnd), m_id(id) {}
    ~Win32HotKey() override { UnregisterHotKey(m_hwnd, m_id); }

private:
    HWND m_hwnd;
    int m_id;
};
}  // namespace

std::unique_ptr<HotKeyHold> HoldHotKey(HWND hwnd, int id, UINT modifiers, UINT key, bool& inForce)
{
    inForce = RegisterHotKey(hwnd, id, modifiers, key) != FALSE;
    if (!inForce)
        return nullptr;
    return std::make_unique<Win32HotKey>(hwnd, id);
}

}  // namespace kivo_desktop
