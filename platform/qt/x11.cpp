// Kivo and the X server itself: the check at start-up that the display answers,
// and the global hot key as a key grab on the root window. The only file of the
// platform that includes Xlib or xcb.
#include <QAbstractNativeEventFilter>
#include <QApplication>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/qt/qt_platform.h"

using namespace kivo_qt;

namespace {
struct HotKey {
    HWND hwnd;
    int id;
    UINT modifiers;
    UINT key;
    unsigned keycode;                // 0 without a grab
    std::vector<unsigned> variants;  // the modifier sets grabbed
};
std::vector<HotKey> g_hotKeys;

xcb_connection_t* XcbConnection(Display** display)
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr)
        return nullptr;
    *display = x11->display();
    return x11->connection();
}

// The modifier mask of Num Lock, which the X server reports with every key while it is on.
unsigned NumLockMask(Display* display)
{
    unsigned mask = 0;
    XModifierKeymap* map = XGetModifierMapping(display);
    const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
    for (int m = 0; m < 8 && numLock != 0; ++m) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            if (map->modifiermap[m * map->max_keypermod + k] == numLock)
                mask = 1u << m;
        }
    }
    XFreeModifiermap(map);
    return mask;
}

unsigned XModifiers(UINT modifiers)
{
    return ((modifiers & MOD_CONTROL) ? XCB_MOD_MASK_CONTROL : 0) | ((modifiers & MOD_ALT) ? XCB_MOD_MASK_1 : 0) |
           ((modifiers & MOD_SHIFT) ? XCB_MOD_MASK_SHIFT : 0);
}

// Posts WM_HOTKEY for a key press that the X server reported, if it is a registered hot key.
bool DeliverHotKey(unsigned keycode, unsigned state)
{
    const unsigned relevant = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT;
    for (const HotKey& h : g_hotKeys) {
        if (h.keycode == keycode && (state & relevant) == XModifiers(h.modifiers)) {
            PostMessageA(h.hwnd, WM_HOTKEY, static_cast<WPARAM>(h.id), MAKELPARAM(h.modifiers, h.key));
            return true;
        }
    }
    return false;
}

class HotKeyFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_KEY_PRESS)
            return false;
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        return DeliverHotKey(key->detail, key->state);
    }
};
}  // namespace

namespace {

xcb_window_t Root(xcb_connection_t* connection) { return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root; }

void UngrabAll(xcb_connection_t* connection, const HotKey& h)
{
    for (unsigned mods : h.variants)
        xcb_ungrab_key(connection, static_cast<xcb_keycode_t>(h.keycode), Root(connection), static_cast<uint16_t>(mods));
    xcb_flush(connection);
}

// Says why the hot key cannot be had, or gives the reason to a caller that says more.
BOOL Unavailable(UINT modifiers, UINT key, const char* why, std::string* reason)
{
    if (reason != nullptr)
        *reason = why;
    else
        Say("the hot key %s is not available (%s); running without it", HotKeyName(modifiers, key).c_str(), why);
    return FALSE;
}

}  // namespace

BOOL kivo_qt::GrabHotKey(HWND hwnd, int id, UINT modifiers, UINT key, std::string* reason)
{
    for (const HotKey& h : g_hotKeys) {
        if (h.modifiers == modifiers && h.key == key)
            return FALSE;  // held by a window of this program already
    }
    HotKey hotKey{hwnd, id, modifiers, key, 0, {}};
    Display* display = nullptr;
    xcb_connection_t* connection = XcbConnection(&display);
    if (connection == nullptr) {
        // Qt's offscreen platform (the dialog tests) has no keyboard at all: nothing to grab,
        // and WM_HOTKEY comes only from whoever posts it. Any other display is no X11 one.
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            return Unavailable(modifiers, key, "the display is not an X11 one", reason);
        g_hotKeys.push_back(hotKey);
        return TRUE;
    }
    // Keycode 0 means no key of the keyboard map makes the key's symbol, and a grab of
    // keycode 0 would be a grab of every key: no grab at all then.
    const char symbol[2] = {static_cast<char>(std::tolower(static_cast<int>(key))), '\0'};
    hotKey.keycode = XKeysymToKeycode(display, XStringToKeysym(symbol));
    if (hotKey.keycode == 0)
        return Unavailable(modifiers, key, "no key of the keyboard map makes it", reason);
    // A grab on the root window, with and without Caps Lock and Num Lock; the
    // server refuses it (BadAccess) when another client holds the key.
    const unsigned base = XModifiers(modifiers);
    const unsigned numLock = NumLockMask(display);
    hotKey.variants = {base, base | XCB_MOD_MASK_LOCK, base | numLock, base | XCB_MOD_MASK_LOCK | numLock};
    bool refused = false;
    for (unsigned mods : hotKey.variants) {
        xcb_generic_error_t* error = xcb_request_check(
            connection, xcb_grab_key_checked(connection, 1, Root(connection), static_cast<uint16_t>(mods),
                                             static_cast<xcb_keycode_t>(hotKey.keycode), XCB_GRAB_MODE_ASYNC,
                                             XCB_GRAB_MODE_ASYNC));
        refused = refused || error != nullptr;
        std::free(error);
    }
    if (refused) {
        UngrabAll(connection, hotKey);
        return Unavailable(modifiers, key, "another program, or another copy of Kivo, holds it", reason);
    }
    static HotKeyFilter* filter = [] {
        auto* f = new HotKeyFilter;
        qApp->installNativeEventFilter(f);
        return f;
    }();
    static_cast<void>(filter);
    g_hotKeys.push_back(hotKey);
    return TRUE;
}

void kivo_qt::UngrabHotKeys(HWND hwnd)
{
    std::vector<int> ids;
    for (const HotKey& h : g_hotKeys) {
        if (h.hwnd == hwnd)
            ids.push_back(h.id);
    }
    for (int id : ids)
        UngrabHotKey(hwnd, id);
}

BOOL kivo_qt::UngrabHotKey(HWND hwnd, int id)
{
    for (auto it = g_hotKeys.begin(); it != g_hotKeys.end(); ++it) {
        if (it->hwnd == hwnd && it->id == id) {
            Display* display = nullptr;
            if (xcb_connection_t* connection = XcbConnection(&display); connection != nullptr && it->keycode != 0)
                UngrabAll(connection, *it);  // exactly the variants that were grabbed
            g_hotKeys.erase(it);
            return TRUE;
        }
    }
    return FALSE;
}

// ---- The display ------------------------------------------------------------

xcb_connection_t* kivo_qt::ConnectDisplay()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) == 0)
        return connection;
    xcb_disconnect(connection);
    return nullptr;
}

void kivo_qt::DisconnectDisplay(xcb_connection_t* connection) { xcb_disconnect(connection); }
