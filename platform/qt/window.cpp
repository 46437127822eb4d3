// The window core: the record behind each handle, sending and posting messages,
// the queue of posted messages, focus, text and geometry, with Win32 meaning.
#include <QApplication>
#include <QEventLoop>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractButton>
#include <QPixmap>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "platform/qt/controls.h"
#include "platform/qt/dialog_keys.h"
#include "platform/qt/icons.h"
#include "platform/qt/menus.h"
#include "platform/qt/text.h"
#include "platform/qt/window.h"
#include "platform/qt/x11.h"
#include "platform/winapi.h"

namespace kivo_qt {

namespace {
// Keeps the live Window records and carries out Win32 window calls on their Qt widgets. A handle
// is its record's address, looked up in g_windows before use, so one whose window is gone yields
// nothing. NewWindow registers a record and Attach ties it to its widget, which the calls for
// geometry, focus and visibility need. SendMessageA runs the class's procedure at once, and
// DefWindowProcA leads on to CommonMessage. PostMessageA queues instead, and Qt's event loop later
// hands each message to DeliverOnePosted. Only that queue is locked; the records are not.
std::set<Window*> g_windows;
// In order of creation, which GetFocus relies on to find the window opened last.
std::vector<Window*> g_topLevels;

// Posted messages, delivered in order by whichever event loop runs.
std::mutex g_postedMutex;
std::deque<MSG> g_posted;
}  // namespace

Window::Window() = default;
Window::~Window() = default;

// The address is only compared, not followed, until the set confirms it, so a handle to a deleted
// record gives null.
Window* WindowOf(HWND hwnd)
{
    auto* w = reinterpret_cast<Window*>(hwnd);
    return g_windows.count(w) ? w : nullptr;
}

const std::vector<Window*>& TopLevels() { return g_topLevels; }

// A hash of the thread's id cut to a DWORD: good for comparing with Window::thread, but not the
// system's own thread number.
DWORD ThisThread() { return static_cast<DWORD>(std::hash<std::thread::id>()(std::this_thread::get_id())); }

Window* WindowOfWidget(QWidget* widget)
{
    // Focus can sit on an inner widget that Qt made and that has no property of its own; climbing
    // finds the control around it.
    for (; widget != nullptr; widget = widget->parentWidget()) {
        const QVariant v = widget->property("kivoWindow");
        if (v.isValid())
            return WindowOf(reinterpret_cast<HWND>(v.value<quintptr>()));
    }
    return nullptr;
}

Window* DialogOf(Window* w)
{
    // Climbs to the outermost window; a top-level window is its own answer.
    while (w != nullptr && w->parent != nullptr)
        w = w->parent;
    return w;
}

void Notify(Window* control, UINT code)
{
    // The id goes in the low word and the code in the high one: id 5 with code 1 makes 0x10005. A
    // top-level window has nobody to tell.
    if (control->parent != nullptr)
        SendMessageA(HandleOf(control->parent), WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(control->id), code),
                     reinterpret_cast<LPARAM>(HandleOf(control)));
}

Window* NewWindow(const std::string& cls, DWORD style, DWORD exStyle, int id, const std::string& text, Window* parent)
{
    auto* w = new Window;
    w->wc = ClassOf(cls);
    w->cls = cls;
    w->style = style;
    w->exStyle = exStyle;
    w->id = id;
    w->text = text;
    w->parent = parent;
    w->thread = ThisThread();
    g_windows.insert(w);
    // The place in these lists is the sibling order that GetWindow and FindWindowExA walk, and
    // GetDlgItem takes the first match in it.
    if (parent != nullptr)
        parent->children.push_back(w);
    else
        g_topLevels.push_back(w);
    return w;
}

void Attach(Window* w, QWidget* widget)
{
    w->widget = widget;
    // Stored as quintptr because WindowOfWidget reads it back as that type.
    widget->setProperty("kivoWindow", QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(w)));
    widget->installEventFilter(DialogInputFilter());
    widget->setVisible((w->style & WS_VISIBLE) != 0);
    widget->setEnabled(!(w->style & WS_DISABLED));
}

void DestroyWindowTree(Window* w)
{
    // The window first, then its children, as Windows tells them that they go.
    SendMessageA(HandleOf(w), WM_DESTROY, 0, 0);
    for (Window* c : w->children)
        DestroyWindowTree(c);
    g_windows.erase(w);
    g_topLevels.erase(std::remove(g_topLevels.begin(), g_topLevels.end(), w), g_topLevels.end());
    if (w->parent == nullptr)
        delete w->widget;  // children go with it
    delete w;
}

LRESULT CopyText(std::string_view text, WPARAM size, LPARAM buffer)
{
    // The size counts the closing zero: "Kivo" into 4 bytes copies "Kiv" and returns 3. A size of
    // 0 must stop here, or size - 1 would wrap to a huge number.
    if (size == 0 || buffer == 0)
        return 0;
    const size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(reinterpret_cast<char*>(buffer), text.data(), n);
    reinterpret_cast<char*>(buffer)[n] = '\0';
    return static_cast<LRESULT>(n);
}

LRESULT CommonMessage(Window* w, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETTEXT:
        // The record is changed before the widget, so that code run by the widget's change signal
        // already reads the new text. A null text clears it.
        w->text = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
        if (w->parent == nullptr)
            w->widget->setWindowTitle(ToQt(w->text));
        else if (auto* button = qobject_cast<QAbstractButton*>(w->widget))
            button->setText(ToQt(w->text));
        else if (auto* group = qobject_cast<QGroupBox*>(w->widget))
            group->setTitle(ToQt(w->text));
        else if (auto* edit = qobject_cast<QLineEdit*>(w->widget))
            edit->setText(ToQt(w->text));
        else if (auto* label = qobject_cast<QLabel*>(w->widget))
            label->setText(ToQt(w->text));
        return TRUE;
    case WM_GETTEXT:
        return CopyText(w->text, wParam, lParam);
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w->text.size());
    case WM_SETREDRAW:
        return 0;  // Qt paints once after a run of changes all the same
    case WM_SETICON: {
        // One icon serves title bar, task bar and switcher alike on X11: the big one is kept.
        const HICON previous = w->icon;
        // Any other icon kind changes nothing, and the answer is still the big icon.
        if (wParam == ICON_BIG) {
            w->icon = reinterpret_cast<HICON>(lParam);
            if (Icon* icon = IconOf(w->icon))
                w->widget->setWindowIcon(QIcon(QPixmap::fromImage(icon->image)));
        }
        return reinterpret_cast<LRESULT>(previous);
    }
    default:
        return 0;
    }
}

namespace {
void DeliverOnePosted()
{
    MSG msg{};
    {
        // The lock ends before delivery: a handler may post again, and taking this mutex twice on
        // one thread would deadlock.
        std::lock_guard<std::mutex> lock(g_postedMutex);
        if (g_posted.empty())
            return;
        msg = g_posted.front();
        g_posted.pop_front();
    }
    // The window may have been destroyed since the message was posted; its message is then
    // dropped.
    Window* w = WindowOf(msg.hwnd);
    if (w == nullptr)
        return;
    // Keys posted to a control of a dialog go through the dialog's keyboard rules first.
    if (msg.message == WM_KEYDOWN) {
        Window* dialog = DialogOf(w);
        if (dialog != nullptr && DialogKey(dialog, w, static_cast<UINT>(msg.wParam), false, false, QString()))
            return;
    }
    // Keys the dialog's rules did not take end here, as do all key releases, so no posted key
    // reaches a window procedure.
    if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP)
        return;
    SendMessageA(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}
}  // namespace

}  // namespace kivo_qt

using namespace kivo_qt;

// ---- The Win32 calls ------------------------------------------------------

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Looked up on every send, so a message to a destroyed window returns 0 instead of calling
    // through a dead record.
    Window* w = WindowOf(hwnd);
    return w != nullptr ? w->wc->proc(w, message, wParam, lParam) : 0;
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    {
        std::lock_guard<std::mutex> lock(g_postedMutex);
        g_posted.push_back(MSG{hwnd, message, wParam, lParam, 0, {0, 0}});
    }
    // One queued call for each message, made after the push so that the message is there when the
    // call runs. A nested loop, such as a modal dialog's, delivers it too. TRUE does not mean that
    // the window exists.
    QMetaObject::invokeMethod(qApp, &DeliverOnePosted, Qt::QueuedConnection);
    return TRUE;
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = WindowOf(hwnd);
    if (w == nullptr)
        return 0;
    if (message == WM_SYSCOMMAND) {
        // Win32 keeps the low four bits of the command for itself: 0xF063 masks to 0xF060, which
        // is SC_CLOSE.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            // Closing is only a request: the window's own procedure decides what WM_CLOSE does.
            return SendMessageA(hwnd, WM_CLOSE, 0, 0);
        case SC_MINIMIZE:
            w->widget->showMinimized();
            return 0;
        case SC_RESTORE:
            w->widget->showNormal();
            return 0;
        default:
            return 0;
        }
    }
    return CommonMessage(w, message, wParam, lParam);
}

HWND GetDlgItem(HWND dialog, int id)
{
    Window* d = WindowOf(dialog);
    if (d == nullptr)
        return nullptr;
    // Direct children only; where ids repeat, the first one created wins.
    for (Window* c : d->children) {
        if (c->id == id)
            return HandleOf(c);
    }
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd)
{
    Window* w = WindowOf(hwnd);
    return w != nullptr ? w->id : 0;
}

HWND GetWindow(HWND hwnd, UINT relation)
{
    Window* w = WindowOf(hwnd);
    if (w == nullptr)
        return nullptr;
    // The owner may have been destroyed before this window, so its pointer goes through WindowOf
    // first.
    if (relation == GW_OWNER)
        return HandleOf(w->owner != nullptr && WindowOf(HandleOf(w->owner)) ? w->owner : nullptr);
    if (relation == GW_CHILD)
        return w->children.empty() ? nullptr : HandleOf(w->children.front());
    // The list contains w itself, so it is not empty and the search finds an entry. The order is
    // that of creation, not of stacking on the screen.
    const std::vector<Window*>& siblings = w->parent != nullptr ? w->parent->children : g_topLevels;
    auto it = std::find(siblings.begin(), siblings.end(), w);
    switch (relation) {
    case GW_HWNDFIRST:
        return HandleOf(siblings.front());
    case GW_HWNDLAST:
        return HandleOf(siblings.back());
    case GW_HWNDNEXT:
        return (it + 1) != siblings.end() ? HandleOf(*(it + 1)) : nullptr;
    case GW_HWNDPREV:
        return it != siblings.begin() ? HandleOf(*(it - 1)) : nullptr;
    default:
        return nullptr;
    }
}

LONG GetWindowLongA(HWND hwnd, int index) { return static_cast<LONG>(GetWindowLongPtrA(hwnd, index)); }

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index)
{
    Window* w = WindowOf(hwnd);
    if (w == nullptr)
        return 0;
    switch (index) {
    case GWL_STYLE:
        return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    case GWL_ID:
        return w->id;
    case DWLP_USER:
        return w->user;
    case DWLP_MSGRESULT:
        return w->msgResult;
    default:
        return 0;
    }
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value)
{
    Window* w = WindowOf(hwnd);
    if (w == nullptr)
        return 0;
    // Only these two values can be set; any other index, GWL_STYLE included, changes nothing and
    // returns 0.
    LONG_PTR* slot = index == DWLP_USER ? &w->user : index == DWLP_MSGRESULT ? &w->msgResult : nullptr;
    if (slot == nullptr)
        return 0;
    // After the swap, value holds the old content, which is what Win32 returns.
    std::swap(*slot, value);
    return value;
}

HWND SetFocus(HWND hwnd)
{
    // Read before the focus moves. A null or dead handle moves nothing and just gets the present
    // focus.
    HWND previous = GetFocus();
    if (Window* w = WindowOf(hwnd)) {
        // Qt gives a widget the keyboard only in an active window; elsewhere setFocus is merely
        // remembered.
        if (QWidget* window = w->widget->window(); !window->isActiveWindow())
            window->activateWindow();
        w->widget->setFocus(Qt::OtherFocusReason);
    }
    return previous;
}

HWND GetFocus()
{
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) {
        // Without an active window (no window manager, or none on screen) the focus is
        // that of the window opened last, which is the one that takes the input.
        for (auto it = g_topLevels.rbegin(); it != g_topLevels.rend() && focus == nullptr; ++it) {
            // A window remembers its focus widget even while inactive; one without any lets the
            // search go on to the next older window.
            if ((*it)->widget->isVisible())
                focus = (*it)->widget->focusWidget();
        }
    }
    return HandleOf(focus != nullptr ? WindowOfWidget(focus) : nullptr);
}

// Sent as a message rather than written to the record, so that the class's procedure can treat the
// text its own way.
BOOL SetWindowTextA(HWND hwnd, LPCSTR text) { return static_cast<BOOL>(SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text))); }

int GetWindowTextA(HWND hwnd, LPSTR buffer, int size)
{
    return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd) { return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) { return SetWindowTextA(GetDlgItem(dialog, id), text); }

int GetClassNameA(HWND hwnd, LPSTR buffer, int size)
{
    Window* w = WindowOf(hwnd);
    return w != nullptr ? static_cast<int>(CopyText(w->cls, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer))) : 0;
}

BOOL IsWindow(HWND hwnd) { return WindowOf(hwnd) != nullptr; }

BOOL DestroyWindow(HWND hwnd)
{
    Window* w = WindowOf(hwnd);
    if (w == nullptr)
        return FALSE;
    if (w->parent != nullptr) {
        auto& siblings = w->parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), w), siblings.end());
        w->parent = nullptr;  // its widget goes with it, not with the parent's
    }
    DestroyWindowTree(w);
    return TRUE;
}

HWND GetForegroundWindow()
{
    // On X11 the server says: Qt hears that another program's window took the focus only
    // some time after. Unlike GetFocus, no window is taken for active when none is.
    if (unsigned long focus = 0; kivo_qt::InputFocus(focus)) {
        for (Window* w : g_topLevels) {
            const QWindow* native = w->widget->windowHandle();
            if (w->widget->isVisible() && native != nullptr && native->winId() == focus)
                return HandleOf(w);
        }
        return nullptr;
    }
    QWidget* active = QApplication::activeWindow();
    return HandleOf(active != nullptr ? WindowOfWidget(active) : nullptr);
}

BOOL IsWindowVisible(HWND hwnd)
{
    Window* w = WindowOf(hwnd);
    return w != nullptr && w->widget->isVisible();
}

BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL)
{
    Window* w = WindowOf(hwnd);
    // Repaints the whole widget, whatever the rectangle, and not at once: Qt merges updates until
    // its event loop runs.
    if (w != nullptr)
        w->widget->update();
    return w != nullptr;
}

BOOL IsWindowEnabled(HWND hwnd)
{
    Window* w = WindowOf(hwnd);
    // Also false while a parent is disabled, since Qt passes that state down to the children.
    return w != nullptr && w->widget->isEnabled();
}

BOOL IsIconic(HWND hwnd)
{
    Window* w = WindowOf(hwnd);
    return w != nullptr && w->widget->isMinimized();
}

BOOL GetClientRect(HWND hwnd, RECT* rect)
{
    Window* w = WindowOf(hwnd);
    if (w == nullptr)
        return FALSE;
    *rect = RECT{0, 0, w->widget->width(), w->widget->height()};
    return TRUE;
}

// RECT's right and bottom lie just past the area, whereas QRect::right() is the last column
// inside: left 10 and width 100 give 110, not 109. Hence the sums.
BOOL GetWindowRect(HWND hwnd, RECT* rect)
{
    Window* w = WindowOf(hwnd);
    if (w == nullptr)
        return FALSE;
    // A top-level window's own area: on X11 the window manager adds its frame after the window is shown.
    const QRect r = w->parent == nullptr ? w->widget->geometry()
                                         : QRect(w->widget->mapToGlobal(QPoint(0, 0)), w->widget->size());
    *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int width, int height, UINT flags)
{
    Window* w = WindowOf(hwnd);
    if (w == nullptr)
        return FALSE;
    const QRect now = w->widget->geometry();
    // A dialog keeps the size it is given, as its template's was kept.
    if (w->parent == nullptr && !(flags & SWP_NOSIZE))
        w->widget->setFixedSize(width, height);
    w->widget->setGeometry((flags & SWP_NOMOVE) ? now.x() : x, (flags & SWP_NOMOVE) ? now.y() : y,
                           (flags & SWP_NOSIZE) ? now.width() : width, (flags & SWP_NOSIZE) ? now.height() : height);
    return TRUE;
}

BOOL ShowWindow(HWND hwnd, int show)
{
    Window* w = WindowOf(hwnd);
    if (w == nullptr)
        return FALSE;
    const BOOL wasVisible = (w->style & WS_VISIBLE) != 0;
    w->style = show == SW_HIDE ? w->style & ~WS_VISIBLE : w->style | WS_VISIBLE;
    w->widget->setVisible(show != SW_HIDE);
    return wasVisible;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count)
{
    // A null window stands for the screen, with its origin at 0,0. From a window at 100,50 to one
    // at 30,20 the shift is 70,30, so the point 5,5 becomes 75,35.
    const QPoint origin = WindowOf(from) != nullptr ? WindowOf(from)->widget->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
    const QPoint target = WindowOf(to) != nullptr ? WindowOf(to)->widget->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
    const QPoint delta = origin - target;
    for (UINT i = 0; i < count; ++i) {
        points[i].x += delta.x();
        points[i].y += delta.y();
    }
    return MAKELPARAM(static_cast<unsigned>(delta.x()), static_cast<unsigned>(delta.y()));
}

HWND FindWindowExA(HWND parent, HWND after, LPCSTR className, LPCSTR text)
{
    Window* p = WindowOf(parent);
    const std::vector<Window*>& list = p != nullptr ? p->children : g_topLevels;
    auto it = list.begin();
    // Starting past the previous find lets a caller step through all matches by passing each
    // result back in.
    if (Window* a = WindowOf(after))
        it = std::find(list.begin(), list.end(), a) + 1;
    for (; it < list.end(); ++it) {
        // Class names match in any case, the text only exactly; a null for either matches
        // everything.
        if ((className == nullptr || QString::compare(ToQt((*it)->cls), className, Qt::CaseInsensitive) == 0) &&
            (text == nullptr || (*it)->text == text))
            return HandleOf(*it);
    }
    return nullptr;
}

BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM param)
{
    // A copy, because the callback may create or destroy windows and so change the list.
    const std::vector<Window*> windows = g_topLevels;
    for (Window* w : windows) {
        // The registry check must come first: a window destroyed by an earlier callback is still
        // in the copy, and reading its thread would touch freed memory.
        if (WindowOf(HandleOf(w)) && w->thread == threadId && !proc(HandleOf(w), param))
            return FALSE;
    }
    return TRUE;
}

DWORD GetCurrentThreadId() { return ThisThread(); }

