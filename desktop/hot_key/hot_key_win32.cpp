// The hot key on Windows: the system's own, which decides at once. While another program
// (or another copy of Kivo) holds it, Kivo asks for it again twice a second, and has it
// within a second of that one letting it go, however it ends: Windows says nothing when
// a hot key is let go. RegisterHotKey takes only a window of the calling thread, and a
// timer's procedure runs on the window's thread; each try is one call, made only while
// the key is taken.
#include "desktop/hot_key/hot_key.h"
#include "desktop/hot_key/hot_key_sys.h"

namespace kivo_desktop {

namespace {
constexpr UINT kRetryMs = 500;

class Win32HotKey final : public HotKeyHold {
public:
    Win32HotKey(HWND hwnd, int id, UINT modifiers, UINT key, bool inForce)
        : m_hwnd(hwnd), m_id(id), m_modifiers(modifiers), m_key(key), m_inForce(inForce)
    {
        // A key of the thread (no window) is not asked for again: a thread's timer has an id of the system's.
        if (!m_inForce && m_hwnd != nullptr)
            SetTimer(m_hwnd, reinterpret_cast<UINT_PTR>(this), kRetryMs, &Retry);
    }
    ~Win32HotKey() override
    {
        if (m_inForce)
            UnregisterHotKey(m_hwnd, m_id);
        else if (m_hwnd != nullptr)
            KillTimer(m_hwnd, reinterpret_cast<UINT_PTR>(this));
    }

private:
    // The timer's id is the hold it tries for.
    static void CALLBACK Retry(HWND, UINT, UINT_PTR timer, DWORD)
    {
        auto* self = reinterpret_cast<Win32HotKey*>(timer);
        if (!RegisterHotKey(self->m_hwnd, self->m_id, self->m_modifiers, self->m_key))
            return;
        KillTimer(self->m_hwnd, timer);
        self->m_inForce = true;
        SendMessageA(self->m_hwnd, WM_HOTKEY_STATE, HOTKEY_IN_FORCE, 0);
    }

    HWND m_hwnd;
    int m_id;
    UINT m_modifiers;
    UINT m_key;
    bool m_inForce;
};
}  // namespace

std::unique_ptr<HotKeyHold> HoldHotKey(HWND hwnd, int id, UINT modifiers, UINT key, bool& inForce)
{
    inForce = RegisterHotKey(hwnd, id, modifiers, key) != FALSE;
    return std::make_unique<Win32HotKey>(hwnd, id, modifiers, key, inForce);
}

}  // namespace kivo_desktop
