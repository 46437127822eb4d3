// The dialog manager's keyboard rules, as Win32's IsDialogMessage applies them:
// Tab order, arrow keys within a group of radio buttons, Enter for the default
// push button, Escape; the other keys go to the focused control. Also the
// routing of a dialog's Qt input (keys, the window manager's close, the context
// menu) through them.
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>

#include "platform/qt/controls.h"
#include "platform/qt/dialog_keys.h"
#include "platform/qt/menus.h"
#include "platform/qt/window.h"
#include "platform/winapi.h"

namespace kivo_qt {

namespace {

bool Usable(const Window* c) { return (c->style & (WS_VISIBLE | WS_DISABLED)) == WS_VISIBLE; }

LRESULT DialogCode(Window* c) { return c != nullptr ? SendMessageA(HandleOf(c), WM_GETDLGCODE, 0, 0) : 0; }

bool IsChildOf(Window* dialog, Window* c) { return c != nullptr && c->parent == dialog; }

}  // namespace

Window* NextTabItem(Window* dialog, Window* from, bool previous)
{
    const std::vector<Window*>& list = dialog->children;
    const size_t n = list.size();
    const auto it = std::find(list.begin(), list.end(), from);
    // Without a control to start from, the first (or the last) of the order.
    const size_t start = it != list.end() ? static_cast<size_t>(it - list.begin()) : (previous ? 0 : n - 1);
    for (size_t step = 1; step <= n; ++step) {
        Window* c = list[previous ? (start + n - step) % n : (start + step) % n];
        if ((c->style & WS_TABSTOP) && Usable(c))
            return c;
    }
    return nullptr;
}

Window* NextGroupItem(Window* dialog, Window* from, bool previous)
{
    const std::vector<Window*>& list = dialog->children;
    const size_t n = list.size();
    const auto it = std::find(list.begin(), list.end(), from);
    if (it == list.end())
        return nullptr;
    const size_t at = static_cast<size_t>(it - list.begin());
    // A group runs from a control with WS_GROUP up to the next one, wrapping around the end.
    size_t first = (at + 1) % n;
    for (size_t step = 0; step < n; ++step) {
        if (list[(at + n - step) % n]->style & WS_GROUP) {
            first = (at + n - step) % n;
            break;
        }
    }
    std::vector<Window*> group{list[first]};
    for (size_t step = 1; step < n && !(list[(first + step) % n]->style & WS_GROUP); ++step)
        group.push_back(list[(first + step) % n]);
    const size_t m = group.size();
    const size_t k = static_cast<size_t>(std::find(group.begin(), group.end(), from) - group.begin());
    for (size_t step = 1; step < m; ++step) {
        Window* c = group[previous ? (k + m - step) % m : (k + step) % m];
        if (Usable(c))
            return c;
    }
    return from;
}

namespace {

// The push buttons' default look: on `focus` when the dialog manager moved the focus
// to a push button, else back on the dialog's own default button.
void ShowDefault(Window* dialog, Window* focus)
{
    const bool toPushButton = focus != nullptr && IsPushButton(focus);
    for (Window* c : dialog->children) {
        if (!IsPushButton(c))
            continue;
        const bool own = dialog->defId != 0 ? c->id == dialog->defId : IsTemplateDefault(c);
        SendMessageA(HandleOf(c), BM_SETSTYLE, (toPushButton ? c == focus : own) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
}

}  // namespace

void SetDefaultId(Window* dialog, int id)
{
    dialog->defId = id;
    ShowDefault(dialog, nullptr);
}

LRESULT DefaultId(Window* dialog)
{
    if (dialog->defId != 0)
        return MAKELPARAM(static_cast<unsigned>(dialog->defId), DC_HASDEFID);
    for (Window* c : dialog->children) {
        if (DialogCode(c) & DLGC_DEFPUSHBUTTON)
            return MAKELPARAM(static_cast<unsigned>(c->id), DC_HASDEFID);
    }
    return 0;
}

void NextDialogControl(Window* dialog, WPARAM wParam, LPARAM lParam)
{
    Window* dest = lParam != 0 ? WindowOf(reinterpret_cast<HWND>(wParam)) : NextTabItem(dialog, WindowOf(GetFocus()), wParam != 0);
    if (dest != nullptr)
        SetFocus(HandleOf(dest));
    ShowDefault(dialog, dest);
}

bool DialogKey(Window* dialog, Window* focus, UINT key, bool shift, bool alt, const QString& typed)
{
    const HWND hwnd = HandleOf(dialog);
    if (!IsChildOf(dialog, focus))
        focus = nullptr;
    const LRESULT code = DialogCode(focus);
    if (alt) {
        // Alt with a key is a system key: the focused control may want it (Alt+Down opens a
        // drop-down list), Alt+F4 closes the window, and no dialog rule applies.
        if (key == VK_F4)
            PostMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        else if (key != 0 && (code & DLGC_WANTARROWS) && !(code & DLGC_HASSETSEL))
            SendMessageA(HandleOf(focus), WM_SYSKEYDOWN, key, 0x20000000);  // the "Alt is down" bit
        return key != 0;
    }
    switch (key) {
    case VK_TAB:
        SendMessageA(hwnd, WM_NEXTDLGCTL, shift ? 1 : 0, 0);
        return true;
    case VK_RETURN:
        if (code & DLGC_DEFPUSHBUTTON) {
            Notify(focus, BN_CLICKED);
        } else if (const LRESULT def = SendMessageA(hwnd, DM_GETDEFID, 0, 0); HIWORD(def) == DC_HASDEFID) {
            const HWND button = GetDlgItem(hwnd, LOWORD(def));
            if (button == nullptr || IsWindowEnabled(button))
                SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(LOWORD(def), BN_CLICKED), reinterpret_cast<LPARAM>(button));
        } else {
            SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hwnd, IDOK)));
        }
        return true;
    case VK_ESCAPE:
        SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(hwnd, IDCANCEL)));
        return true;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
        if (focus == nullptr || (code & DLGC_WANTARROWS))
            break;
        // Through the group: a radio button gets the focus and its check, anything else the focus.
        if (Window* next = NextGroupItem(dialog, focus, key == VK_LEFT || key == VK_UP)) {
            if (DialogCode(next) == (DLGC_BUTTON | DLGC_RADIOBUTTON)) {
                SetFocus(HandleOf(next));
                if (IsRadio(next) && SendMessageA(HandleOf(next), BM_GETCHECK, 0, 0) != BST_CHECKED)
                    SendMessageA(HandleOf(next), BM_CLICK, 0, 0);
            } else {
                SendMessageA(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(HandleOf(next)), TRUE);
            }
        }
        return true;
    default:
        break;
    }
    // The rest belongs to the focused control, when it takes keys itself (an edit
    // control types on its own).
    if (focus == nullptr || (code & DLGC_HASSETSEL))
        return false;
    if (key != 0 && (code & DLGC_WANTARROWS)) {
        SendMessageA(HandleOf(focus), WM_KEYDOWN, key, 0);
        return true;
    }
    if ((code & DLGC_WANTCHARS) && typed.size() == 1 && typed[0].isLetterOrNumber()) {
        SendMessageA(HandleOf(focus), WM_CHAR, typed[0].unicode(), 0);
        return true;
    }
    return false;
}

namespace {

UINT VirtualKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_F4:
        return VK_F4;
    default:
        return 0;
    }
}

// Keys, the window manager's close and the context menu of a dialog's widgets.
class DialogFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(object);
        Window* w = widget != nullptr ? WindowOfWidget(widget) : nullptr;
        Window* dialog = DialogOf(w);
        if (dialog == nullptr)
            return false;
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_F10 && (key->modifiers() & Qt::ShiftModifier)) {
                ShowSystemMenu(dialog, dialog->widget->mapToGlobal(QPoint(0, 0)));
                return true;
            }
            const UINT vk = VirtualKey(key->key());
            const bool shift = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
            const bool alt = key->modifiers() & Qt::AltModifier;
            const QString typed = (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) ? QString() : key->text();
            return DialogKey(dialog, WindowOf(GetFocus()), vk, shift, alt, vk == 0 ? typed : QString());
        }
        if (event->type() == QEvent::Close && widget == dialog->widget) {
            // A window under a modal box takes no input, the window manager's close included.
            event->ignore();
            if (dialog->widget->isEnabled())
                PostMessageA(HandleOf(dialog), WM_SYSCOMMAND, SC_CLOSE, 0);
            return true;
        }
        if (event->type() == QEvent::ContextMenu) {
            if (dialog->widget->isEnabled())
                ShowSystemMenu(dialog, static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
        return false;
    }
};

}  // namespace

QObject* DialogInputFilter()
{
    static DialogFilter* filter = new DialogFilter(qApp);
    return filter;
}

}  // namespace kivo_qt

using namespace kivo_qt;

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous)
{
    Window* d = WindowOf(dialog);
    return d != nullptr ? HandleOf(NextTabItem(d, WindowOf(control), previous != FALSE)) : nullptr;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous)
{
    Window* d = WindowOf(dialog);
    return d != nullptr ? HandleOf(NextGroupItem(d, WindowOf(control), previous != FALSE)) : nullptr;
}
