// The global hot key on X11: a key grab on the root window, followed through the raw
// key events of XInput 2 as well, and grabbed anew with each new keyboard map. The
// only file of the hot key that includes Xlib or xcb.
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>
// xkb.h names a field "explicit", a word of C++.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <bitset>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "desktop/hot_key/hot_key.h"
#include "desktop/hot_key/hot_key_linux.h"
#include "platform/qt/system.h"
#include "platform/winapi.h"

using kivo_qt::Say;

namespace kivo_desktop {

namespace {
// A hot key held as a grab, let go with its holder.
struct GrabbedKey final : HotKeyHold {
    GrabbedKey(HWND hwnd, int id, UINT modifiers, UINT key) : hwnd(hwnd), id(id), modifiers(modifiers), key(key) {}
    ~GrabbedKey() override;

    HWND hwnd;
    int id;
    UINT modifiers;
    UINT key;
    unsigned keycode = 0;            // 0 without a grab
    std::vector<unsigned> variants;  // the modifier sets grabbed
    bool taken = false;              // another client holds the key
};
std::vector<GrabbedKey*> g_hotKeys;

xcb_connection_t* XcbConnection(Display** display)
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr)
        return nullptr;
    *display = x11->display();
    return x11->connection();
}

// A reply of the server, freed with its owner.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The keyboard map and the modifier map of now, asked of the server in one round trip:
// Xlib's copy of the keyboard map stays the one read at start, and the map changes under
// a running program (a Wayland desktop hands XWayland the map of whichever keyboard
// typed last).
class Keyboard {
public:
    explicit Keyboard(xcb_connection_t* connection)
        : m_first(xcb_get_setup(connection)->min_keycode),
          m_count(xcb_get_setup(connection)->max_keycode - m_first + 1),
          m_symbols(nullptr, std::free),
          m_modifiers(nullptr, std::free)
    {
        const auto symbols = xcb_get_keyboard_mapping(connection, static_cast<xcb_keycode_t>(m_first), static_cast<uint8_t>(m_count));
        const auto modifiers = xcb_get_modifier_mapping(connection);
        m_symbols.reset(xcb_get_keyboard_mapping_reply(connection, symbols, nullptr));
        m_modifiers.reset(xcb_get_modifier_mapping_reply(connection, modifiers, nullptr));
    }

    // The first keycode that makes the symbol, or 0.
    unsigned KeycodeOf(xcb_keysym_t symbol) const
    {
        if (!m_symbols)
            return 0;
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(m_symbols.get());
        const unsigned perKey = m_symbols->keysyms_per_keycode;
        for (unsigned i = 0; i < m_count * perKey; ++i) {
            if (symbols[i] == symbol)
                return m_first + i / perKey;
        }
        return 0;
    }

    // The modifier mask that the key sets, or 0 (also for keycode 0).
    unsigned MaskOf(unsigned keycode) const
    {
        if (!m_modifiers || keycode == 0)
            return 0;
        const xcb_keycode_t* keys = xcb_get_modifier_mapping_keycodes(m_modifiers.get());
        const unsigned perModifier = m_modifiers->keycodes_per_modifier;
        unsigned mask = 0;
        for (unsigned m = 0; m < 8; ++m) {
            for (unsigned k = 0; k < perModifier; ++k) {
                if (keys[m * perModifier + k] == keycode)
                    mask = 1u << m;
            }
        }
        return mask;
    }

private:
    unsigned m_first;
    unsigned m_count;
    Reply<xcb_get_keyboard_mapping_reply_t> m_symbols;
    Reply<xcb_get_modifier_mapping_reply_t> m_modifiers;
};

unsigned XModifiers(UINT modifiers)
{
    return ((modifiers & MOD_CONTROL) ? XCB_MOD_MASK_CONTROL : 0) | ((modifiers & MOD_ALT) ? XCB_MOD_MASK_1 : 0) |
           ((modifiers & MOD_SHIFT) ? XCB_MOD_MASK_SHIFT : 0);
}

// The registered hot key that a key press with these modifiers makes, or null.
const GrabbedKey* HotKeyOf(unsigned keycode, unsigned state)
{
    const unsigned relevant = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT;
    for (const GrabbedKey* h : g_hotKeys) {
        if (h->keycode != 0 && h->keycode == keycode && (state & relevant) == XModifiers(h->modifiers))
            return h;
    }
    return nullptr;
}


void Deliver(const GrabbedKey& h) { PostMessageA(h.hwnd, WM_HOTKEY, static_cast<WPARAM>(h.id), MAKELPARAM(h.modifiers, h.key)); }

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
    for (const GrabbedKey* h : g_hotKeys) {
        if (h->keycode == keycode) {
            if (const GrabbedKey* hit = HotKeyOf(keycode, HeldModifiers(display)))
                Deliver(*hit);
            return;
        }
    }
}

// Asks the server for the raw key events of every keyboard, on the root window, with
// the keys down now. Qt has told the server which version of XInput 2 it speaks (2.2 or
// later: raw events reach every client that asked, also during another's grab), on the
// connection Kivo shares, and knows the extension already. Without XInput 2 the grab
// alone gives the picks.
void FollowRawKeys(xcb_connection_t* connection)
{
    const xcb_query_extension_reply_t* input = xcb_get_extension_data(connection, &xcb_input_id);
    if (input == nullptr || !input->present) {
        g_raw.opcode = -1;
        return;
    }
    g_raw.opcode = input->major_opcode;
    struct {
        xcb_input_event_mask_t head;
        uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE};
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_input_xi_select_events(connection, root, 1, &mask.head);
    // Asked after the selection: a key pressed in between is in one or the other.
    const Reply<xcb_query_keymap_reply_t> keys(xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr), std::free);
    for (unsigned k = 0; keys && k < g_raw.down.size(); ++k)
        g_raw.down[k] = (keys->keys[k / 8] >> (k % 8)) & 1;
}

xcb_window_t Root(xcb_connection_t* connection) { return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root; }

void UngrabAll(xcb_connection_t* connection, const GrabbedKey& h)
{
    for (unsigned mods : h.variants)
        xcb_ungrab_key(connection, static_cast<xcb_keycode_t>(h.keycode), Root(connection), static_cast<uint16_t>(mods));
    xcb_flush(connection);
}

// Says why the hot key cannot be had, or gives the reason to a caller that says more.
void Unavailable(UINT modifiers, UINT key, const char* why, std::string* reason)
{
    if (reason != nullptr)
        *reason = why;
    else
        Say("the hot key %s is not available (%s); running without it", HotKeyName(modifiers, key).c_str(), why);
}

const char kNoKey[] = "no key of the keyboard map makes it";
const char kHeld[] = "another program, or another copy of Kivo, holds it";

// Grabs the key that makes the hot key's symbol in the keyboard map of now, on the root
// window, with and without Caps Lock and Num Lock. Null, or why not: no key makes the
// symbol (keycode 0 would be a grab of every key: no grab at all then), or the server
// refuses any of the grabs (BadAccess: another client holds the key).
const char* Grab(xcb_connection_t* connection, GrabbedKey& hotKey)
{
    const Keyboard keyboard(connection);
    const char symbol[2] = {static_cast<char>(std::tolower(static_cast<int>(hotKey.key))), '\0'};
    hotKey.keycode = keyboard.KeycodeOf(static_cast<xcb_keysym_t>(XStringToKeysym(symbol)));
    hotKey.variants.clear();
    if (hotKey.keycode == 0)
        return kNoKey;
    const unsigned base = XModifiers(hotKey.modifiers);
    const unsigned numLock = keyboard.MaskOf(keyboard.KeycodeOf(XK_Num_Lock));
    hotKey.variants = {base, base | XCB_MOD_MASK_LOCK, base | numLock, base | XCB_MOD_MASK_LOCK | numLock};
    // All the grabs are sent at once, and checked from the last: once the server has
    // answered it, it has answered those before, whose checks then wait no more.
    std::vector<xcb_void_cookie_t> grabs;
    for (unsigned mods : hotKey.variants)
        grabs.push_back(xcb_grab_key_checked(connection, 1, Root(connection), static_cast<uint16_t>(mods),
                                             static_cast<xcb_keycode_t>(hotKey.keycode), XCB_GRAB_MODE_ASYNC,
                                             XCB_GRAB_MODE_ASYNC));
    bool refused = false;
    for (auto grab = grabs.rbegin(); grab != grabs.rend(); ++grab) {
        xcb_generic_error_t* error = xcb_request_check(connection, *grab);
        refused = refused || error != nullptr;
        std::free(error);
    }
    hotKey.taken = refused;
    if (refused) {
        UngrabAll(connection, hotKey);
        hotKey.keycode = 0;
        return kHeld;
    }
    return nullptr;
}

// Tells the window whether its hot key is in force, for its label.
void Tell(const GrabbedKey& h, HotKeyState state) { SendMessageA(h.hwnd, WM_HOTKEY_STATE, state, 0); }

// While another client holds a hot key (another copy of Kivo, or another program), Kivo
// asks for it again twice a second, and has it within a second of its holder letting it
// go, however that one ends: the X server says nothing when a grab goes. Each try is a
// few requests, made only while a key is taken.
constexpr int kRetryMs = 500;

void RetryTaken();

void FollowTaken()
{
    static QTimer* retry = [] {
        auto* timer = new QTimer(qApp);
        timer->setInterval(kRetryMs);
        QObject::connect(timer, &QTimer::timeout, &RetryTaken);
        return timer;
    }();
    const bool any = std::any_of(g_hotKeys.begin(), g_hotKeys.end(), [](const GrabbedKey* h) { return h->taken; });
    if (!any)
        retry->stop();
    else if (!retry->isActive())
        retry->start();
}

void RetryTaken()
{
    Display* display = nullptr;
    xcb_connection_t* connection = XcbConnection(&display);
    for (GrabbedKey* h : std::vector<GrabbedKey*>(g_hotKeys)) {
        if (h->taken && Grab(connection, *h) == nullptr) {
            Say("the hot key %s is Kivo's now: its holder let it go", HotKeyName(h->modifiers, h->key).c_str());
            Tell(*h, HOTKEY_IN_FORCE);
        }
    }
    FollowTaken();
}

// After a change of the keyboard map the grabbed keycode may make another symbol, or
// none, and the hot key's symbol another key: each hot key is grabbed anew. One that
// no key made (Kivo started under a layout without S) is had once a key makes it.
// The server serves no other client meanwhile: another copy of Kivo asking for the key
// would get it between the ungrab and the grab.
void GrabAnew()
{
    Display* display = nullptr;
    xcb_connection_t* connection = XcbConnection(&display);
    struct Outcome {
        GrabbedKey* key;
        bool had;
        const char* why;
    };
    std::vector<Outcome> outcomes;
    xcb_grab_server(connection);
    for (GrabbedKey* h : g_hotKeys) {
        const bool had = h->keycode != 0;
        if (had)
            UngrabAll(connection, *h);
        outcomes.push_back({h, had, Grab(connection, *h)});
    }
    xcb_ungrab_server(connection);
    xcb_flush(connection);
    // Told once the server serves every client again: the window may wait on another.
    for (const Outcome& o : outcomes) {
        const std::string name = HotKeyName(o.key->modifiers, o.key->key);
        if (o.had && o.why != nullptr) {
            Say("the hot key %s is lost with the new keyboard map (%s)", name.c_str(), o.why);
            Tell(*o.key, HOTKEY_TAKEN);
        } else if (!o.had && o.why == nullptr) {
            Say("the hot key %s works with the new keyboard map", name.c_str());
            Tell(*o.key, HOTKEY_IN_FORCE);
        }
    }
    FollowTaken();
}

class HotKeyFilter : public QAbstractNativeEventFilter {
public:
    HotKeyFilter(Display* display, xcb_connection_t* connection) : display_(display)
    {
        // Qt uses XKB on this connection: the extension is known without a round trip.
        const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(connection, &xcb_xkb_id);
        xkbEvent_ = xkb != nullptr && xkb->present ? xkb->first_event : -1;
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
            const GrabbedKey* hit = HotKeyOf(key->detail, key->state);
            if (hit != nullptr && g_raw.opcode < 0)
                Deliver(*hit);
            return hit != nullptr;
        }
        if (kind == XCB_GE_GENERIC && g_raw.opcode >= 0) {
            auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
            if (generic->extension == g_raw.opcode &&
                (generic->event_type == XCB_INPUT_RAW_KEY_PRESS || generic->event_type == XCB_INPUT_RAW_KEY_RELEASE)) {
                // The key's code, after the fixed header, as the protocol lays out raw events.
                uint32_t keycode = 0;
                std::memcpy(&keycode, reinterpret_cast<const char*>(event) + 16, sizeof keycode);
                if (keycode < g_raw.down.size())
                    FollowRawKey(display_, keycode, generic->event_type == XCB_INPUT_RAW_KEY_PRESS);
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

std::unique_ptr<HotKeyHold> GrabOnX11(HWND hwnd, int id, UINT modifiers, UINT key, bool& inForce, std::string* reason)
{
    inForce = false;
    Display* display = nullptr;
    xcb_connection_t* connection = XcbConnection(&display);
    if (connection == nullptr) {
        Unavailable(modifiers, key, "the display is not an X11 one", reason);
        return nullptr;
    }
    auto hotKey = std::make_unique<GrabbedKey>(hwnd, id, modifiers, key);
    // Another holder's key is asked for again; a keyboard map without it may change, and is followed.
    const char* why = Grab(connection, *hotKey);
    static HotKeyFilter* filter = [display, connection] {
        auto* f = new HotKeyFilter(display, connection);
        qApp->installNativeEventFilter(f);
        FollowRawKeys(connection);
        return f;
    }();
    static_cast<void>(filter);
    g_hotKeys.push_back(hotKey.get());
    FollowTaken();
    inForce = why == nullptr;
    if (!inForce)
        Unavailable(modifiers, key, why, reason);
    return hotKey;
}

GrabbedKey::~GrabbedKey()
{
    g_hotKeys.erase(std::remove(g_hotKeys.begin(), g_hotKeys.end(), this), g_hotKeys.end());
    // Exactly the variants that were grabbed; none at the program's very end, with the display gone.
    Display* display = nullptr;
    if (QCoreApplication::instance() == nullptr || keycode == 0)
        return;
    if (xcb_connection_t* connection = XcbConnection(&display); connection != nullptr)
        UngrabAll(connection, *this);
}

}  // namespace kivo_desktop
