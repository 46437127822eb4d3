// The global hot key. On a Wayland desktop no program may grab keys: Kivo asks
// the desktop for a global shortcut through its portal (portal_shortcut.cpp), which
// works whatever window has the focus. Elsewhere, and where the desktop offers no
// such portal, the hot key is a grab on the X11 root window (x11.cpp), which under
// a Wayland desktop works only while an X11 window has the focus. This file chooses
// between them and turns what they learn into the window's messages.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

#include <memory>
#include <string>

#include "platform/qt/hot_key.h"
#include "platform/qt/portal_shortcut.h"
#include "platform/qt/system.h"
#include "platform/qt/wayland.h"
#include "platform/qt/window.h"
#include "platform/qt/x11.h"
#include "platform/winapi.h"

using namespace kivo_qt;

namespace {

// A window's hot key held through the desktop's portal, with the X11 grab where the
// portal cannot give it.
class PortalHotKey final : public PortalClient {
public:
    PortalHotKey(HWND hwnd, int id, UINT modifiers, UINT key)
        : m_hwnd(hwnd), m_id(id), m_modifiers(modifiers), m_key(key)
    {
    }

    ~PortalHotKey()
    {
        m_shortcut.reset();
        if (QCoreApplication::instance() != nullptr)  // not at the program's very end, with the display gone
            UngrabHotKey(m_hwnd, m_id);               // also one kept for a keyboard map that had no key for it
    }

    // False when another copy of Kivo holds the hot key. The portal answers later.
    bool Start()
    {
        m_shortcut = PortalShortcut::Start(*this, m_modifiers, m_key);
        return m_shortcut != nullptr;
    }

    HWND hwnd() const { return m_hwnd; }
    int id() const { return m_id; }
    bool Holds(UINT modifiers, UINT key) const { return m_modifiers == modifiers && m_key == key; }

private:
    void Pressed() override
    {
        PostMessageA(m_hwnd, WM_HOTKEY, static_cast<WPARAM>(m_id), MAKELPARAM(m_modifiers, m_key));
    }

    void Tell(HotKeyState state, const QString& key) override
    {
        const QByteArray name = key.toUtf8();
        SendMessageA(m_hwnd, WM_HOTKEY_STATE, state, key.isEmpty() ? 0 : reinterpret_cast<LPARAM>(name.constData()));
    }

    // The X11 grab instead, which works while an X11 window has the focus. One line says which.
    void FallBack(const QString& why) override
    {
        const std::string name = HotKeyName(m_modifiers, m_key);
        std::string reason;
        if (GrabHotKey(m_hwnd, m_id, m_modifiers, m_key, &reason)) {
            Say("the desktop gave no global shortcut (%s); the hot key %s works only while an X11 window "
                "has the focus", qPrintable(why), name.c_str());
            Tell(HOTKEY_IN_FORCE, QString());
        } else {
            Say("the desktop gave no global shortcut (%s), and the hot key %s is not available on X11 "
                "either (%s); running without it", qPrintable(why), name.c_str(), reason.c_str());
            Tell(HOTKEY_TAKEN, QString());
        }
    }

    void DropFallBack() override { UngrabHotKey(m_hwnd, m_id); }

    QString ParentWindow() const override
    {
        const Window* w = WindowOf(m_hwnd);
        if (w == nullptr || w->widget == nullptr)
            return QString();
        return QStringLiteral("x11:") + QString::number(w->widget->window()->winId(), 16);
    }

    HWND m_hwnd;
    int m_id;
    UINT m_modifiers;
    UINT m_key;
    std::unique_ptr<PortalShortcut> m_shortcut;
};

std::unique_ptr<PortalHotKey> g_portal;

// The portal serves Kivo's window on X11 (XWayland) when the desktop itself is a Wayland one.
bool PortalWanted() { return OnWaylandDesktop() && QGuiApplication::platformName() == QLatin1String("xcb"); }

}  // namespace

std::string kivo_qt::HotKeyName(UINT modifiers, UINT key)
{
    return std::string((modifiers & MOD_CONTROL) ? "Ctrl+" : "") + ((modifiers & MOD_ALT) ? "Alt+" : "") +
           ((modifiers & MOD_SHIFT) ? "Shift+" : "") + static_cast<char>(key);
}

BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT key)
{
    if (!PortalWanted() || g_portal != nullptr) {
        if (g_portal != nullptr && g_portal->Holds(modifiers, key))
            return FALSE;  // held by a window of this program already
        return GrabHotKey(hwnd, id, modifiers, key);
    }
    // The portal answers later; until then, and if it cannot, Kivo says so then.
    g_portal = std::make_unique<PortalHotKey>(hwnd, id, modifiers, key);
    if (g_portal->Start())
        return TRUE;
    g_portal.reset();
    return FALSE;
}

BOOL UnregisterHotKey(HWND hwnd, int id)
{
    if (g_portal != nullptr && g_portal->hwnd() == hwnd && g_portal->id() == id) {
        g_portal.reset();
        return TRUE;
    }
    return UngrabHotKey(hwnd, id);
}

void kivo_qt::ReleaseHotKeys(HWND hwnd)
{
    if (g_portal != nullptr && g_portal->hwnd() == hwnd)
        g_portal.reset();
    UngrabHotKeys(hwnd);
}
