// The keyboard rules of dialogs (Tab order, Enter, Escape, the keys a control
// wants for itself) and the routing of a dialog's Qt input through them.
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>

#include "platform/qt/qt_platform.h"

namespace kivo_qt {

std::vector<Window*> TabStops(Window* dialog)
{
    std::vector<Window*> stops;
    for (Window* c : dialog->children) {
        if ((c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED))
            stops.push_back(c);
    }
    return stops;
}

bool DialogKey(Window* dialog, Window* focus, UINT key, bool shift, const QString& typed)
{
    if (key == VK_TAB) {
        std::vector<Window*> stops = TabStops(dialog);
        if (stops.empty())
            return true;
        auto it = std::find(stops.begin(), stops.end(), focus);
        size_t i = it == stops.end() ? 0 : static_cast<size_t>(it - stops.begin());
        i = shift ? (i + stops.size() - 1) % stops.size() : (it == stops.end() ? 0 : (i + 1) % stops.size());
        SetFocus(H(stops[i]));
        return true;
    }
    if (key == VK_RETURN) {
        if (focus != nullptr && IsPushButton(focus))
            Notify(focus, BN_CLICKED);
        else
            SendMessageA(H(dialog), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return true;
    }
    if (key == VK_ESCAPE) {
        SendMessageA(H(dialog), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return true;
    }
    // Keys the focused control wants for itself (an edit control types on its own).
    const LRESULT wants = focus != nullptr ? SendMessageA(H(focus), WM_GETDLGCODE, key, 0) : 0;
    if (wants & DLGC_HASSETSEL)
        return false;
    if ((wants & DLGC_WANTARROWS) && (key == VK_DOWN || key == VK_UP)) {
        SendMessageA(H(focus), WM_KEYDOWN, key, 0);
        return true;
    }
    if ((wants & DLGC_WANTCHARS) && typed.size() == 1 && typed[0].isLetterOrNumber()) {
        SendMessageA(H(focus), WM_CHAR, typed[0].unicode(), 0);
        return true;
    }
    return false;
}

namespace {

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
            UINT vk = 0;
            switch (key->key()) {
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
                vk = VK_TAB;
                break;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                vk = VK_RETURN;
                break;
            case Qt::Key_Escape:
                vk = VK_ESCAPE;
                break;
            case Qt::Key_Down:
                vk = VK_DOWN;
                break;
            case Qt::Key_Up:
                vk = VK_UP;
                break;
            default:
                break;
            }
            const bool shift = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
            const QString typed = (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) ? QString() : key->text();
            return DialogKey(dialog, W(GetFocus()), vk, shift, vk == 0 ? typed : QString());
        }
        if (event->type() == QEvent::Close && widget == dialog->widget) {
            event->ignore();
            PostMessageA(H(dialog), WM_SYSCOMMAND, SC_CLOSE, 0);
            return true;
        }
        if (event->type() == QEvent::ContextMenu) {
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
