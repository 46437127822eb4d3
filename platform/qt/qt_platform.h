// Internals shared by the files of the Linux platform layer: the window record
// behind each HWND, the window classes, and the calls one file makes of another.
#pragma once

#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringDecoder>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/winapi.h"

struct xcb_connection_t;
class QEventLoop;
class QObject;
class QWidget;

namespace kivo_qt {

// Kivo's 8-bit text and Qt's text: UTF-8, and where the bytes are not UTF-8 (a map
// file named on another system, say), their Latin-1 reading, so that every byte
// shows as a character of its own and none is lost.
inline QString ToQt(std::string_view text)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    return utf8.hasError() ? QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())) : decoded;
}
inline std::string FromQt(const QString& text) { return text.toUtf8().toStdString(); }

// ---- Telling the player (hot_key.cpp; used by x11.cpp and wayland.cpp too) ----

// One line on standard error, after the program's name: what a player should know
// about the desktop's hot key and clipboard.
void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- Resources and icons (icons.cpp) ----------------------------------------

// The embedded resources of the program.
std::string_view Resources();
// A picture stored as a device-independent bitmap (no file header), as icons and bitmaps are.
QImage ImageFromDib(std::string_view dib, bool iconWithMask);

struct Icon {
    QImage image;
};
Icon* IconOf(HICON icon);

// ---- The window core (window.cpp) -----------------------------------------

struct Window;

// A window menu: Kivo's entries after those of the window manager.
struct MenuItem {
    UINT flags;
    UINT_PTR id;
    std::string text;
};
struct Menu {
    std::vector<MenuItem> items;
};

// What a class keeps for each of its windows beyond the common record.
struct ClassData {
    virtual ~ClassData() = default;
};

// A window class: its window procedure, and for a control the making of its Qt widget.
struct WindowClass {
    const char* name;
    LRESULT (*proc)(Window* w, UINT message, WPARAM wParam, LPARAM lParam);
    // Makes the widget of a control of this class in `parent`, placed at `rect`.
    QWidget* (*create)(Window* c, QWidget* parent, const QRect& rect, int textOrdinal);
};

struct Window {
    const WindowClass* wc = nullptr;
    std::string cls;
    DWORD style = 0;
    DWORD exStyle = 0;
    int id = 0;
    Window* parent = nullptr;
    Window* owner = nullptr;
    std::vector<Window*> children;
    std::string text;
    QWidget* widget = nullptr;
    DWORD thread = 0;
    HICON icon = nullptr;  // a dialog's big icon, or a static control's picture
    std::unique_ptr<ClassData> data;

    // A dialog.
    DLGPROC proc = nullptr;
    LONG_PTR user = 0;
    LONG_PTR msgResult = 0;
    int defId = 0;  // the control the dialog manager last moved the focus to, for Enter
    bool ended = false;
    INT_PTR result = 0;
    std::unique_ptr<QEventLoop> loop;
    std::unique_ptr<Menu> systemMenu;
    int baseX = 6;
    int baseY = 13;

    Window();
    ~Window();
    template <class T>
    T& Data()
    {
        if (!data)
            data = std::make_unique<T>();
        return static_cast<T&>(*data);
    }
};

// The window behind a handle; null when it is not (or no longer) a window.
Window* WindowOf(HWND hwnd);
inline HWND HandleOf(Window* w) { return reinterpret_cast<HWND>(w); }
const std::vector<Window*>& TopLevels();
DWORD ThisThread();

// Records a new window of class `cls` (a child of `parent`, or a top-level window).
Window* NewWindow(const std::string& cls, DWORD style, DWORD exStyle, int id, const std::string& text, Window* parent);
// Ties a widget to its window and routes its input through the dialog rules.
void Attach(Window* w, QWidget* widget);
void DestroyWindowTree(Window* w);
Window* WindowOfWidget(QWidget* widget);
Window* DialogOf(Window* w);
// Tells a control's parent of an event (WM_COMMAND).
void Notify(Window* control, UINT code);
// Copies text into a caller's buffer of `size` bytes; gives the bytes copied.
LRESULT CopyText(const std::string& text, WPARAM size, LPARAM buffer);
// What every window does with a message: text, icon and the like.
LRESULT CommonMessage(Window* w, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Controls (controls.cpp, combo_box.cpp) --------------------------------

// The class of this name (Win32's class names ignore case); a plain static
// control for a name Kivo has no class of.
const WindowClass* ClassOf(const std::string& name);
// Makes the Qt widget of a control from its class and styles.
void CreateControl(Window* dialog, Window* c, const QRect& rect, int textOrdinal);
bool IsPushButton(const Window* w);
bool IsRadio(const Window* w);
// Whether the dialog template made this push button the default one.
bool IsTemplateDefault(Window* button);
LRESULT ComboBoxProc(Window* c, UINT message, WPARAM wParam, LPARAM lParam);
QWidget* CreateComboBox(Window* c, QWidget* parent, const QRect& rect, int textOrdinal);

// ---- Dialogs (dialogs.cpp) -------------------------------------------------

LRESULT DialogWindowProc(Window* d, UINT message, WPARAM wParam, LPARAM lParam);
Window* CreateDialogWindow(const std::string& caption, DWORD style, DWORD exStyle, Window* owner, DLGPROC proc,
                           const QFont& font, QSize clientDialogUnits);
// Runs a dialog's modal loop until EndDialog; gives its result and destroys it.
INT_PTR RunModal(Window* dialog, BOOL focusDefault);

// ---- The keyboard rules of dialogs (dialog_keys.cpp) -------------------------

// Routes the keys and the window manager's requests of a dialog's widgets through the dialog rules.
QObject* DialogInputFilter();
// The next (or previous) control of the Tab order, and of the group of `from`, as Win32 finds them.
Window* NextTabItem(Window* dialog, Window* from, bool previous);
Window* NextGroupItem(Window* dialog, Window* from, bool previous);
// The dialog manager's rules for a key on `focus` (Win32's IsDialogMessage), and the
// keys of the focused control; true when the key was used.
bool DialogKey(Window* dialog, Window* focus, UINT key, bool shift, bool alt, const QString& typed);
// What WM_NEXTDLGCTL and DM_SETDEFID do by default: the focus, and the push button that Enter clicks.
void NextDialogControl(Window* dialog, WPARAM wParam, LPARAM lParam);
void SetDefaultId(Window* dialog, int id);
LRESULT DefaultId(Window* dialog);

// ---- Menus (menus.cpp) -----------------------------------------------------

void ShowSystemMenu(Window* dialog, const QPoint& at);

// ---- The X server (x11.cpp) -------------------------------------------------

// A connection of Kivo's own to the display that DISPLAY names; null when it does not answer.
xcb_connection_t* ConnectDisplay();
void DisconnectDisplay(xcb_connection_t* connection);

// The hot key as a grab on the root window: works while any X11 window has the focus.
// Says on standard error why it cannot be had, or gives that to `reason`.
BOOL GrabHotKey(HWND hwnd, int id, UINT modifiers, UINT key, std::string* reason = nullptr);
BOOL UngrabHotKey(HWND hwnd, int id);
void UngrabHotKeys(HWND hwnd);

// ---- The global hot key (hot_key.cpp) ---------------------------------------

// A window's hot keys lapse when the window is destroyed.
void ReleaseHotKeys(HWND hwnd);
// "Ctrl+Alt+S" for MOD_CONTROL | MOD_ALT and 'S'.
std::string HotKeyName(UINT modifiers, UINT key);

// ---- Start-up (startup.cpp) --------------------------------------------------

// Whether a session bus is there to be had: asking Qt for the bus without one would
// have D-Bus start a private one through the X server.
bool HasSessionBus();

// ---- A Wayland desktop (wayland.cpp) -----------------------------------------

// Whether Kivo runs on a Wayland desktop (WAYLAND_DISPLAY names it), its window on XWayland.
bool OnWaylandDesktop();
// The type that marks Kivo's text on the X11 selections, so that Kivo knows it when
// XWayland brings it to the Wayland desktop's clipboard.
inline constexpr char kCarriedType[] = "application/x-kivo-pick";
// Puts the text on the clipboard and primary selection of the Wayland desktop that
// WAYLAND_DISPLAY names, for its native windows, unless XWayland brings it there from
// the X11 selections (`x11Changed`: Kivo just put it there); false where there is no
// such desktop or it offers no clipboard-manager protocol (said once on standard error).
bool OfferToWaylandClipboard(const QString& text, bool x11Changed);
void CloseWaylandClipboard();

}  // namespace kivo_qt
