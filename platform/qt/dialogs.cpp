// Dialogs: made from the program's dialog templates, sized in dialog units of
// their font, run in modal loops owned by their owner window, with the dialog
// manager's default handling of what the dialog procedure leaves alone.
#include <QApplication>
#include <QEventLoop>
#include <QScreen>
#include <QWidget>

#include "platform/dialog_result.h"
#include "platform/qt/controls.h"
#include "platform/qt/dialog_keys.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/icons.h"
#include "platform/qt/text.h"
#include "platform/qt/window.h"
#include "platform/winapi.h"
#include "platform/winapi/resources.h"

namespace kivo_qt {

namespace {

QFont DialogFont()
{
    // The dialogs' font, "MS Shell Dlg" 8 points, is the system's small sans serif here.
    QFont font = QApplication::font();
    font.setPointSizeF(8.25);
    return font;
}

// The dialog base units of a font, as Windows measures them.
void MeasureBaseUnits(Window* dialog, const QFont& font)
{
    const QFontMetrics metrics(font);
    const QString letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // Half the width of 52 letters divided by 26, rounded to nearest: a width of 338 gives 13,
    // then 14 / 2 = 7 for an average of 6.5.
    dialog->baseX = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    dialog->baseY = metrics.height();
}

QRect DialogUnitsToPixels(Window* dialog, int x, int y, int cx, int cy)
{
    // Rounds to nearest, halves away from zero; half the divisor takes the sign of v because
    // integer division truncates. With base 6 and divisor 4, 7 gives 44 / 4 = 11 and -7 gives -11.
    auto mul = [](int v, int base, int div) { return (v * base + (v >= 0 ? div / 2 : -div / 2)) / div; };
    return QRect(mul(x, dialog->baseX, 4), mul(y, dialog->baseY, 8), mul(cx, dialog->baseX, 4), mul(cy, dialog->baseY, 8));
}

// What a dialog does with a message its procedure left alone.
LRESULT DefaultDialogMessage(Window* d, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        // Closing becomes the same command that Escape sends, so one IDCANCEL branch in the
        // procedure serves both. It is posted, so it runs after the current message has returned.
        PostMessageA(HandleOf(d), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return 0;
    case WM_NEXTDLGCTL:
        NextDialogControl(d, wParam, lParam);
        return 0;
    case DM_GETDEFID:
        return DefaultId(d);
    case DM_SETDEFID:
        SetDefaultId(d, static_cast<int>(wParam));
        return TRUE;
    case WM_SYSCOMMAND:
        return DefWindowProcA(HandleOf(d), message, wParam, lParam);
    default:
        return CommonMessage(d, message, wParam, lParam);
    }
}

}  // namespace

LRESULT DialogWindowProc(Window* d, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (d->proc == nullptr)
        return DefaultDialogMessage(d, message, wParam, lParam);
    // The procedure may destroy the dialog, so the handle is taken beforehand and looked up again
    // afterwards; d must not be touched until that lookup succeeds.
    const HWND hwnd = HandleOf(d);
    // Cleared for each message, so a handled message without a result of its own answers 0 and not
    // the previous value.
    d->msgResult = 0;
    const INT_PTR handled = d->proc(hwnd, message, wParam, lParam);
    if (!WindowOf(hwnd))
        return 0;
    // For these messages the return value is itself the answer: even 0 goes back to the sender and
    // the default handling is not reached.
    if (DialogReturnsResultDirectly(message))
        return handled;
    return handled ? d->msgResult : DefaultDialogMessage(d, message, wParam, lParam);
}

Window* CreateDialogWindow(const std::string& caption, DWORD style, DWORD exStyle, Window* owner, DLGPROC proc,
                           const QFont& font, QSize clientDialogUnits)
{
    Window* dialog = NewWindow("#32770", style, exStyle, 0, caption, nullptr);
    dialog->owner = owner;
    dialog->proc = proc;
    // Qt::Widget is zero and adds no flag when the style has no minimize box.
    auto* widget = new QWidget(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                            ((style & WS_MINIMIZEBOX) ? Qt::WindowMinimizeButtonHint : Qt::Widget) |
                                            Qt::CustomizeWindowHint);
    widget->setFont(font);
    widget->setWindowTitle(ToQt(caption));
    // Must precede the size below, which is converted with these units. With base units 6 and 13,
    // a client of 200 by 100 becomes 300 by 163 pixels.
    MeasureBaseUnits(dialog, font);
    dialog->widget = widget;
    widget->setProperty("kivoWindow", QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(dialog)));
    widget->installEventFilter(DialogInputFilter());
    const QRect client = DialogUnitsToPixels(dialog, 0, 0, clientDialogUnits.width(), clientDialogUnits.height());
    widget->setFixedSize(client.size());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        widget->move(screen->availableGeometry().topLeft());
    return dialog;
}

// Blocks until EndDialog, then destroys the dialog, so the caller's pointer is dead on return.
INT_PTR RunModal(Window* dialog, BOOL focusDefault)
{
    Window* owner = dialog->owner;
    // The control that had the focus gets it back when the modal window closes, as in a Windows dialog.
    const HWND ownerFocus = GetFocus();
    // Disabling the owner is what makes the dialog modal; the input filter also refuses close
    // requests and context menus while it is disabled.
    if (owner != nullptr && owner->widget != nullptr)
        owner->widget->setEnabled(false);
    if (focusDefault) {
        if (Window* first = NextTabItem(dialog, nullptr, false))
            first->widget->setFocus();
    }
    // EndDialog may already have been called during WM_INITDIALOG; the dialog is then never shown,
    // and no loop starts that nothing would end.
    if (!dialog->ended) {
        dialog->widget->show();
        dialog->widget->raise();
        // Active at once, with or without a window manager to grant it: a modal window takes the keys.
        QApplication::setActiveWindow(dialog->widget);
        dialog->loop = std::make_unique<QEventLoop>();
        dialog->loop->exec();
    }
    const INT_PTR result = dialog->result;
    // The owner may have gone while the loop ran, hence the new lookup. It is enabled before focus
    // is restored, since a disabled widget cannot take it.
    if (owner != nullptr && WindowOf(HandleOf(owner)) && owner->widget != nullptr)
        owner->widget->setEnabled(true);
    DestroyWindowTree(dialog);
    if (owner != nullptr && WindowOf(HandleOf(owner)) && owner->widget != nullptr)
        QApplication::setActiveWindow(owner->widget);
    if (WindowOf(ownerFocus) != nullptr)
        SetFocus(ownerFocus);
    return result;
}

}  // namespace kivo_qt

using namespace kivo_qt;

// ---- The Win32 calls ------------------------------------------------------

INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param)
{
    // The name is a resource number carried in the pointer, never read as a string.
    const auto data = res::Find(Resources(), res::kDialog, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(templateName)));
    const auto t = data ? res::ParseDialog(*data) : std::nullopt;
    if (!t)
        return -1;
    Window* dialog = CreateDialogWindow(t->caption, t->style, t->exStyle, WindowOf(owner), proc, DialogFont(), QSize(t->cx, t->cy));
    for (const res::DialogItem& item : t->items) {
        Window* c = NewWindow(item.className, item.style, item.exStyle, item.id, item.text, dialog);
        CreateControl(dialog, c, DialogUnitsToPixels(dialog, item.x, item.y, item.cx, item.cy), item.textOrdinal);
    }
    // Called directly because the return value here is the focus choice, not "handled". All
    // controls exist by now, so the procedure can reach them by id.
    const BOOL focusDefault = static_cast<BOOL>(proc(HandleOf(dialog), WM_INITDIALOG, 0, param));
    return RunModal(dialog, focusDefault);
}

// Only records the result and stops the loop; RunModal destroys the dialog later, so the procedure
// can still use it after this call.
BOOL EndDialog(HWND hwnd, INT_PTR result)
{
    Window* d = WindowOf(hwnd);
    if (d == nullptr)
        return FALSE;
    d->ended = true;
    d->result = result;
    if (d->loop)
        d->loop->exit();
    d->widget->hide();
    return TRUE;
}

BOOL MapDialogRect(HWND dialog, RECT* rect)
{
    Window* d = WindowOf(dialog);
    if (d == nullptr)
        return FALSE;
    // Right and bottom pass through as width and height, so each of the four values is scaled
    // independently. Reading them back with QRect's right() would give left + width - 1 instead.
    const QRect a = DialogUnitsToPixels(d, rect->left, rect->top, rect->right, rect->bottom);
    *rect = RECT{a.left(), a.top(), a.width(), a.height()};
    return TRUE;
}

