// The rest of the Win32 calls on Linux: clipboard and global memory, the
// global hot key on X11, resources, icons, the module and the screen.
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QClipboard>
#include <QScreen>
#include <QStyle>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <unistd.h>

#include "platform/linux/resources.h"
#include "platform/qt/qt_platform.h"

extern const std::string_view KivoResources;

using namespace kivo_qt;

namespace kivo_qt {

std::string_view Resources() { return KivoResources; }

QImage ImageFromDib(std::string_view dib, bool iconWithMask)
{
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bits = 0;
    uint32_t headerSize = 0;
    if (dib.size() < 40)
        return QImage();
    std::memcpy(&headerSize, dib.data(), 4);
    std::memcpy(&width, dib.data() + 4, 4);
    std::memcpy(&height, dib.data() + 8, 4);
    std::memcpy(&bits, dib.data() + 14, 2);
    if (iconWithMask)
        height /= 2;  // an icon's height counts its mask too
    if (width <= 0 || height <= 0 || width > 1024 || height > 1024 || (bits != 16 && bits != 24 && bits != 32))
        return QImage();
    const size_t stride = (static_cast<size_t>(width) * bits / 8 + 3) / 4 * 4;
    if (dib.size() < headerSize + stride * static_cast<size_t>(height))
        return QImage();
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const unsigned char*>(dib.data() + headerSize + stride * (height - 1 - y));
        for (int x = 0; x < width; ++x) {
            if (bits == 16) {
                const unsigned v = row[2 * x] | row[2 * x + 1] << 8;
                image.setPixel(x, y, qRgb((v >> 10 & 31) * 255 / 31, (v >> 5 & 31) * 255 / 31, (v & 31) * 255 / 31));
            } else {
                const unsigned char* p = row + x * (bits / 8);
                image.setPixel(x, y, qRgb(p[2], p[1], p[0]));
            }
        }
    }
    return image;
}

namespace {
std::map<uintptr_t, Icon>& Icons()
{
    static std::map<uintptr_t, Icon> icons;
    return icons;
}
}  // namespace

Icon* IconOf(HICON icon)
{
    auto& icons = Icons();
    for (auto& [key, value] : icons) {
        if (reinterpret_cast<HICON>(&value) == icon)
            return &value;
    }
    return nullptr;
}

}  // namespace kivo_qt

// ---- Resources, module, screen --------------------------------------------

namespace {
char g_module;  // the program's own module handle points here
}

HMODULE GetModuleHandleA(LPCSTR) { return reinterpret_cast<HMODULE>(&g_module); }

DWORD GetModuleFileNameA(HMODULE, LPSTR buffer, DWORD size)
{
    if (size == 0)
        return 0;
    const ssize_t n = readlink("/proc/self/exe", buffer, size - 1);
    buffer[n > 0 ? n : 0] = '\0';
    return n > 0 ? static_cast<DWORD>(n) : 0;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

int LoadStringA(HINSTANCE, UINT id, LPSTR buffer, int size)
{
    if (size <= 0)
        return 0;
    const auto text = res::String(Resources(), id);
    const size_t n = text ? std::min<size_t>(text->size(), static_cast<size_t>(size) - 1) : 0;
    if (text)
        std::memcpy(buffer, text->data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name)
{
    const auto key = reinterpret_cast<uintptr_t>(name) + (instance == nullptr ? 0x100000 : 0);
    auto& icons = Icons();
    auto it = icons.find(key);
    if (it == icons.end()) {
        Icon icon;
        if (instance != nullptr) {
            const auto image = res::IconImage(Resources(), static_cast<uint16_t>(reinterpret_cast<uintptr_t>(name)), 32);
            if (!image)
                return nullptr;
            icon.image = ImageFromDib(*image, true);
        } else {
            // The system's icons: those of the desktop's style.
            const std::map<uintptr_t, QStyle::StandardPixmap> standard = {
                {32513, QStyle::SP_MessageBoxCritical}, {32514, QStyle::SP_MessageBoxQuestion},
                {32515, QStyle::SP_MessageBoxWarning}, {32516, QStyle::SP_MessageBoxInformation}};
            const auto s = standard.find(reinterpret_cast<uintptr_t>(name));
            if (s == standard.end())
                return nullptr;
            icon.image = QApplication::style()->standardIcon(s->second).pixmap(32, 32).toImage();
        }
        it = icons.emplace(key, icon).first;
    }
    return reinterpret_cast<HICON>(&it->second);
}

int GetSystemMetrics(int index) { return index == SM_CXICON || index == SM_CYICON ? 32 : 0; }

BOOL SystemParametersInfoA(UINT action, UINT, void* value, UINT)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (action != SPI_GETWORKAREA || screen == nullptr)
        return FALSE;
    const QRect r = screen->availableGeometry();
    *static_cast<RECT*>(value) = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    return TRUE;
}

// Linux has no table of system messages: the framework falls back to its own text.
DWORD FormatMessageA(DWORD, const void*, DWORD, DWORD, LPSTR buffer, DWORD size, void*)
{
    if (buffer != nullptr && size > 0)
        buffer[0] = '\0';
    return 0;
}

// ---- Global memory and the clipboard --------------------------------------

namespace {
struct Global {
    size_t size;
    char data[1];
};

struct Clipboard {
    std::mutex mutex;
    DWORD openBy = 0;  // the thread that has it open, 0 when closed
    HGLOBAL lastRead = nullptr;
};
Clipboard g_clipboard;

bool OpenedByMe()
{
    std::lock_guard<std::mutex> lock(g_clipboard.mutex);
    return g_clipboard.openBy == GetCurrentThreadId();
}
}  // namespace

HGLOBAL GlobalAlloc(UINT, size_t bytes)
{
    auto* g = static_cast<Global*>(std::calloc(1, sizeof(Global) + bytes));
    if (g != nullptr)
        g->size = bytes;
    return g;
}

void* GlobalLock(HGLOBAL memory) { return memory != nullptr ? static_cast<Global*>(memory)->data : nullptr; }

BOOL GlobalUnlock(HGLOBAL) { return TRUE; }

HGLOBAL GlobalFree(HGLOBAL memory)
{
    std::free(memory);
    return nullptr;
}

BOOL OpenClipboard(HWND)
{
    std::lock_guard<std::mutex> lock(g_clipboard.mutex);
    if (g_clipboard.openBy != 0 && g_clipboard.openBy != GetCurrentThreadId())
        return FALSE;  // another program, or thread, holds it
    g_clipboard.openBy = GetCurrentThreadId();
    return TRUE;
}

BOOL CloseClipboard()
{
    std::lock_guard<std::mutex> lock(g_clipboard.mutex);
    if (g_clipboard.openBy != GetCurrentThreadId())
        return FALSE;
    g_clipboard.openBy = 0;
    return TRUE;
}

BOOL EmptyClipboard()
{
    if (!OpenedByMe())
        return FALSE;
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data)
{
    if (format != CF_TEXT || data == nullptr || !OpenedByMe())
        return nullptr;
    const auto* g = static_cast<Global*>(data);
    const QString text = ToQt(std::string_view(g->data, strnlen(g->data, g->size)));
    // Both selections: some builds of the game paste from PRIMARY, others from CLIPBOARD.
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    if (QGuiApplication::clipboard()->supportsSelection())
        QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
    GlobalFree(data);  // the clipboard owns the memory: it keeps the text itself
    return data;
}

HANDLE GetClipboardData(UINT format)
{
    if (format != CF_TEXT || !OpenedByMe())
        return nullptr;
    const std::string text = FromQt(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
    GlobalFree(g_clipboard.lastRead);
    g_clipboard.lastRead = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    std::memcpy(GlobalLock(g_clipboard.lastRead), text.c_str(), text.size() + 1);
    return g_clipboard.lastRead;
}

// ---- The global hot key ---------------------------------------------------

namespace {
struct HotKey {
    HWND hwnd;
    int id;
    UINT modifiers;
    UINT key;
    unsigned keycode;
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


BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT key)
{
    for (const HotKey& h : g_hotKeys) {
        if (h.modifiers == modifiers && h.key == key)
            return FALSE;  // held by a window of this program already
    }
    HotKey hotKey{hwnd, id, modifiers, key, 0};
    Display* display = nullptr;
    if (xcb_connection_t* connection = XcbConnection(&display)) {
        // A grab on the root window, with and without Caps Lock and Num Lock; the
        // server refuses it (BadAccess) when another client holds the key.
        hotKey.keycode = XKeysymToKeycode(display, XStringToKeysym(std::string(1, static_cast<char>(std::tolower(static_cast<int>(key)))).c_str()));
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const unsigned base = XModifiers(modifiers);
        const unsigned numLock = NumLockMask(display);
        const unsigned variants[] = {base, base | XCB_MOD_MASK_LOCK, base | numLock, base | XCB_MOD_MASK_LOCK | numLock};
        bool refused = false;
        for (unsigned mods : variants) {
            xcb_generic_error_t* error = xcb_request_check(
                connection, xcb_grab_key_checked(connection, 1, root, static_cast<uint16_t>(mods),
                                                 static_cast<xcb_keycode_t>(hotKey.keycode), XCB_GRAB_MODE_ASYNC,
                                                 XCB_GRAB_MODE_ASYNC));
            refused = refused || error != nullptr;
            std::free(error);
        }
        if (refused) {
            for (unsigned mods : variants)
                xcb_ungrab_key(connection, static_cast<xcb_keycode_t>(hotKey.keycode), root, static_cast<uint16_t>(mods));
            xcb_flush(connection);
            return FALSE;
        }
        static HotKeyFilter* filter = [] {
            auto* f = new HotKeyFilter;
            qApp->installNativeEventFilter(f);
            return f;
        }();
        static_cast<void>(filter);
    }
    g_hotKeys.push_back(hotKey);
    return TRUE;
}

void kivo_qt::ReleaseHotKeys(HWND hwnd)
{
    std::vector<int> ids;
    for (const HotKey& h : g_hotKeys) {
        if (h.hwnd == hwnd)
            ids.push_back(h.id);
    }
    for (int id : ids)
        UnregisterHotKey(hwnd, id);
}

BOOL UnregisterHotKey(HWND hwnd, int id)
{
    for (auto it = g_hotKeys.begin(); it != g_hotKeys.end(); ++it) {
        if (it->hwnd == hwnd && it->id == id) {
            Display* display = nullptr;
            if (xcb_connection_t* connection = XcbConnection(&display); connection != nullptr && it->keycode != 0) {
                const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
                xcb_ungrab_key(connection, static_cast<xcb_keycode_t>(it->keycode), root, XCB_MOD_MASK_ANY);
                xcb_flush(connection);
            }
            g_hotKeys.erase(it);
            return TRUE;
        }
    }
    return FALSE;
}

// ---- Start-up ---------------------------------------------------------------

bool KivoPlatformInit(int& argc, char** argv)
{
    // A probe connection stays open until Qt has its own: a server whose last client
    // just left resets and refuses connections meanwhile, which Qt would not survive.
    xcb_connection_t* probe = nullptr;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform == nullptr || *platform == '\0') {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') {
            std::fprintf(stderr, "%s: cannot open the display: DISPLAY is not set\n", argv[0]);
            return false;
        }
        probe = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(probe) != 0) {
            xcb_disconnect(probe);
            std::fprintf(stderr, "%s: cannot open the display %s\n", argv[0], display);
            return false;
        }
        // X11 even under Wayland (XWayland): the global hot key needs it.
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    static QApplication* app = new QApplication(argc, argv);
    static_cast<void>(app);
    if (probe != nullptr)
        xcb_disconnect(probe);
    return true;
}
