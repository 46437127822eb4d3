// The hot key on Linux. On a Wayland desktop no program may grab keys: Kivo asks the
// desktop for a global shortcut through its portal (hot_key_portal.cpp), which works
// whatever window has the focus. Elsewhere, and where the desktop offers no such
// portal, the hot key is a grab on the X11 root window (hot_key_x11.cpp), which under
// a Wayland desktop works only while an X11 window has the focus. This file chooses
// between them, and holds each key once in the program, as a system does.
#include <QGuiApplication>

#include <algorithm>
#include <memory>
#include <vector>

#include "desktop/hot_key/hot_key_linux.h"
#include "platform/qt/startup.h"

namespace kivo_desktop {

namespace {

// A key of this program's, held the way that was chosen for it.
class LinuxHotKey final : public HotKeyHold {
public:
    LinuxHotKey(UINT modifiers, UINT key, bool portal, std::unique_ptr<HotKeyHold> way)
        : m_modifiers(modifiers), m_key(key), m_portal(portal), m_way(std::move(way))
    {
        g_held.push_back(this);
    }
    ~LinuxHotKey() override { g_held.erase(std::remove(g_held.begin(), g_held.end(), this), g_held.end()); }

    bool Holds(UINT modifiers, UINT key) const { return m_modifiers == modifiers && m_key == key; }
    bool portal() const { return m_portal; }

    static std::vector<const LinuxHotKey*> g_held;

private:
    UINT m_modifiers;
    UINT m_key;
    bool m_portal;
    std::unique_ptr<HotKeyHold> m_way;  // none for a window off the display
};
std::vector<const LinuxHotKey*> LinuxHotKey::g_held;

// The portal serves Kivo's window on X11 (XWayland) when the desktop itself is a Wayland one.
bool PortalWanted() { return kivo_qt::OnWaylandDesktop() && QGuiApplication::platformName() == QLatin1String("xcb"); }

}  // namespace

std::unique_ptr<HotKeyHold> HoldHotKey(HWND hwnd, int id, UINT modifiers, UINT key, bool& inForce)
{
    inForce = false;
    bool portalHeld = false;
    for (const LinuxHotKey* held : LinuxHotKey::g_held) {
        if (held->Holds(modifiers, key))
            return nullptr;  // held by a window of this program already
        portalHeld = portalHeld || held->portal();
    }
    // Qt's offscreen platform (the dialog tests) has no keyboard at all: nothing to grab,
    // and WM_HOTKEY comes only from whoever posts it.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        inForce = true;
        return std::make_unique<LinuxHotKey>(modifiers, key, false, nullptr);
    }
    // The portal answers later; until then, and if it cannot, Kivo says so then.
    const bool portal = PortalWanted() && !portalHeld;
    std::unique_ptr<HotKeyHold> way =
        portal ? HoldThroughPortal(hwnd, id, modifiers, key, inForce) : GrabOnX11(hwnd, id, modifiers, key, inForce);
    if (way == nullptr)
        return nullptr;
    return std::make_unique<LinuxHotKey>(modifiers, key, portal, std::move(way));
}

}  // namespace kivo_desktop
