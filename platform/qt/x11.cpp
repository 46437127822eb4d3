// Kivo and the X server itself: the check at start-up that the display answers,
// and the global hot key as a key grab on the root window, followed through the
// raw key events of XInput 2 as well. The only file of the platform that includes
// Xlib or xcb.
#include <QAbstractNativeEventFilter>
#include <QApplication>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <bitset>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/qt/hot_key.h"
#include "platform/qt/system.h"
#include "platform/qt/x11.h"
#include "platform/winapi.h"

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

// The keycode that makes the symbol now, asked of the server: Xlib's copy of the
// keyboard map stays the one read at start, and the map changes under a running
// program (a Wayland desktop hands XWayland the map of whichever keyboard typed last).
unsigned KeycodeOf(xcb_connection_t* connection, xcb_keysym_t symbol)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const unsigned first = setup->min_keycode;
    const unsigned count = setup->max_keycode - first + 1;
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, static_cast<xcb_keycode_t>(first), static_cast<uint8_t>(count)),
        nullptr);
    if (reply == nullptr)
        return 0;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(reply);
    const unsigned perKey = reply->keysyms_per_keycode;
    unsigned keycode = 0;
    for (unsigned i = 0; i < count * perKey && keycode == 0; ++i) {
        if (symbols[i] == symbol)
            keycode = first + i / perKey;
    }
    std::free(reply);
    return keycode;
}

// The modifier mask of Num Lock, which the X server reports with every key while it is on.
unsigned NumLockMask(Display* display, xcb_connection_t* connection)
{
    unsigned mask = 0;
    XModifierKeymap* map = XGetModifierMapping(display);
    const unsigned numLock = KeycodeOf(connection, XK_Num_Lock);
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

// The registered hot key that a key press with these modifiers makes, or null.
const HotKey* HotKeyOf(unsigned keycode, unsigned state)
{
    const unsigned relevant = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT;
    for (const HotKey& h : g_hotKeys) {
        if (h.keycode != 0 && h.keycode == keycode && (state & relevant) == XModifiers(h.modifiers))
            return &h;
    }
    return nullptr;
}


void Deliver(const HotKey& h) { PostMessageA(h.hwnd, WM_HOTKEY, static_cast<WPARAM>(h.id), MAKELPARAM(h.modifiers, h.key)); }

// The keys down, as the raw events of XInput 2 say. A game that grabs the keyboard
// (XGrabKeyboard, as engines with their own X11 input code do while the player plays)
// keeps every key event from the root window's grab, but the server still sends raw
// events to each client that asked for them: Kivo follows the modifiers itself. While
// it does, the picks come from the raw events alone, so that a press that the grab
// sees too gives one pick; a press of a key already down is the keyboard's repeat.
// While Kivo's own grab is active (from the hot key's press to its release) the
// server sends Kivo the core events instead of the raw ones: they count as well.
struct RawKeys {
    int opcode = -1;  // XInput's, while Kivo follows the raw events
    std::bitset<256> down;
};
RawKeys g_raw;

// The modifiers the keys down make now, as the X server would report them with a key.
unsigned HeldModifiers(Display* display)
{
    unsigned state = 0;
    XModifierKeymap* map = XGetModifierMapping(display);
    for (int m = 0; m < 8; ++m) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            const unsigned keycode = map->modifiermap[m * map->max_keypermod + k];
            if (keycode != 0 && g_raw.down[keycode])
                state |= 1u << m;
        }
    }
    XFreeModifiermap(map);
    return state;
}

void FollowRawKey(Display* display, unsigned keycode, bool press)
{
    const bool repeat = press && g_raw.down[keycode];
    g_raw.down[keycode] = press;
    if (!press || repeat)
        return;
    // Only a key of a hot key asks which modifiers are held: a round trip for it alone.
    for (const HotKey& h : g_hotKeys) {
        if (h.keycode == keycode) {
            if (const HotKey* hit = HotKeyOf(keycode, HeldModifiers(display)))
                Deliver(*hit);
            return;
        }
    }
}

// Asks the server for the raw key events of every keyboard, on the root window, with
// the keys down now. Qt has told the server which version of XInput 2 it speaks (2.2 or
// later: raw events reach every client that asked, also during another's grab), on the
// connection Kivo shares. Without XInput 2 the grab alone gives the picks.
void FollowRawKeys(Display* display)
{
    int event = 0, error = 0;
    if (!XQueryExtension(display, "XInputExtension", &g_raw.opcode, &event, &error)) {
        g_raw.opcode = -1;
        return;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    char keys[32] = {};
    XQueryKeymap(display, keys);
    for (unsigned k = 0; k < g_raw.down.size(); ++k)
        g_raw.down[k] = (keys[k / 8] >> (k % 8)) & 1;
    XFlush(display);
}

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

const char kNoKey[] = "no key of the keyboard map makes it";
const char kHeld[] = "another program, or another copy of Kivo, holds it";

// Grabs the key that makes the hot key's symbol in the keyboard map of now, on the root
// window, with and without Caps Lock and Num Lock. Null, or why not: no key makes the
// symbol (keycode 0 would be a grab of every key: no grab at all then), or the server
// refuses (BadAccess: another client holds the key).
const char* Grab(xcb_connection_t* connection, Display* display, HotKey& hotKey)
{
    const char symbol[2] = {static_cast<char>(std::tolower(static_cast<int>(hotKey.key))), '\0'};
    hotKey.keycode = KeycodeOf(connection, static_cast<xcb_keysym_t>(XStringToKeysym(symbol)));
    hotKey.variants.clear();
    if (hotKey.keycode == 0)
        return kNoKey;
    const unsigned base = XModifiers(hotKey.modifiers);
    const unsigned numLock = NumLockMask(display, connection);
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
        hotKey.keycode = 0;
        return kHeld;
    }
    return nullptr;
}

// Tells the window whether its hot key is in force, for its label.
void Tell(const HotKey& h, HotKeyState state) { SendMessageA(h.hwnd, WM_HOTKEY_STATE, state, 0); }

// After a change of the keyboard map the grabbed keycode may make another symbol, or
// none, and the hot key's symbol another key: each hot key is grabbed anew. One that
// no key made (Kivo started under a layout without S) is had once a key makes it.
void GrabAnew()
{
    Display* display = nullptr;
    xcb_connection_t* connection = XcbConnection(&display);
    for (HotKey& h : g_hotKeys) {
        const bool had = h.keycode != 0;
        if (had)
            UngrabAll(connection, h);
        const char* why = Grab(connection, display, h);
        const bool has = why == nullptr;
        const std::string name = HotKeyName(h.modifiers, h.key);
        if (had && !has) {
            Say("the hot key %s is lost with the new keyboard map (%s)", name.c_str(), why);
            Tell(h, HOTKEY_TAKEN);
        } else if (!had && has) {
            Say("the hot key %s works with the new keyboard map", name.c_str());
            Tell(h, HOTKEY_IN_FORCE);
        }
    }
}

class HotKeyFilter : public QAbstractNativeEventFilter {
public:
    explicit HotKeyFilter(Display* display) : display_(display)
    {
        int opcode = 0, error = 0;
        if (!XQueryExtension(display, "XKEYBOARD", &opcode, &xkbEvent_, &error))
            xkbEvent_ = -1;
    }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        const int kind = event->response_type & 0x7F;
        if (kind == XCB_KEY_PRESS || kind == XCB_KEY_RELEASE) {
            auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
            g_raw.down[key->detail] = kind == XCB_KEY_PRESS;
            if (kind == XCB_KEY_RELEASE)
                return false;
            // The grab's press of a hot key is taken; it picks only where no raw events come.
            const HotKey* hit = HotKeyOf(key->detail, key->state);
            if (hit != nullptr && g_raw.opcode < 0)
                Deliver(*hit);
            return hit != nullptr;
        }
        if (kind == XCB_GE_GENERIC && g_raw.opcode >= 0) {
            auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
            if (generic->extension == g_raw.opcode &&
                (generic->event_type == XI_RawKeyPress || generic->event_type == XI_RawKeyRelease)) {
                // The key's code, after the fixed header, as the protocol lays out raw events.
                uint32_t keycode = 0;
                std::memcpy(&keycode, reinterpret_cast<const char*>(event) + 16, sizeof keycode);
                if (keycode < g_raw.down.size())
                    FollowRawKey(display_, keycode, generic->event_type == XI_RawKeyPress);
                return true;
            }
        }
        // The core MappingNotify, or XKB's NewKeyboardNotify (0) and MapNotify (1), the
        // only word a program that uses XKB (as Qt does) gets of a new keyboard map.
        // Qt sees them too: they are not taken.
        const int xkbType = reinterpret_cast<const uint8_t*>(event)[1];
        if ((kind == XCB_MAPPING_NOTIFY && reinterpret_cast<xcb_mapping_notify_event_t*>(event)->request ==
                                               XCB_MAPPING_KEYBOARD) ||
            (kind == xkbEvent_ && (xkbType == 0 || xkbType == 1)))
            GrabAnew();
        return false;
    }

private:
    Display* display_;
    int xkbEvent_ = -1;
};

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
    // Another holder keeps the key; a keyboard map without it may change, and is followed.
    const char* why = Grab(connection, display, hotKey);
    if (why == kHeld)
        return Unavailable(modifiers, key, why, reason);
    static HotKeyFilter* filter = [display] {
        auto* f = new HotKeyFilter(display);
        qApp->installNativeEventFilter(f);
        FollowRawKeys(display);
        return f;
    }();
    static_cast<void>(filter);
    g_hotKeys.push_back(hotKey);
    return why == nullptr ? TRUE : Unavailable(modifiers, key, why, reason);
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
