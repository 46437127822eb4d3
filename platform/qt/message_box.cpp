// Message boxes: a small dialog made on the spot, with the system's icon for
// its kind, the text, and one OK button, centred over its owner.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QShortcut>
#include <QScreen>
#include <QWidget>

#include <algorithm>

#include "platform/qt/controls.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/text.h"
#include "platform/qt/window.h"
#include "platform/winapi.h"

using namespace kivo_qt;

namespace {
INT_PTR MessageBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(hwnd, IDOK);  // a box with one OK button answers OK however it is closed
        return TRUE;
    }
    return message == WM_INITDIALOG;
}
}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    const QFont font = QApplication::font();
    const QFontMetrics metrics(font);
    const QString body = ToQt(text != nullptr ? text : "");
    const QRect textRect = metrics.boundingRect(QRect(0, 0, 480, 10000), Qt::TextWordWrap, body);
    LPCSTR iconId = nullptr;
    switch (type & MB_ICONMASK) {
    case MB_ICONSTOP:
        iconId = IDI_HAND;
        break;
    case MB_ICONQUESTION:
        iconId = IDI_QUESTION;
        break;
    case MB_ICONEXCLAMATION:
        iconId = IDI_EXCLAMATION;
        break;
    case MB_ICONASTERISK:
        iconId = IDI_ASTERISK;
        break;
    default:
        break;
    }
    const int margin = 12;
    const int iconSize = iconId != nullptr ? 32 : 0;
    const int textLeft = margin + (iconSize > 0 ? iconSize + margin : 0);
    const int buttonHeight = metrics.height() + 12;
    const int width = std::max(textLeft + textRect.width() + margin, 200);
    const int height = margin + std::max(textRect.height(), iconSize) + margin + buttonHeight + margin;

    Window* box = CreateDialogWindow(caption != nullptr ? caption : "Error", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0,
                                     WindowOf(owner), &MessageBoxProc, font, QSize(0, 0));
    box->widget->setFixedSize(width, height);
    if (iconId != nullptr) {
        Window* icon = NewWindow("Static", WS_CHILD | WS_VISIBLE | SS_ICON, 0, 0x0014, "", box);
        icon->icon = LoadIconA(nullptr, iconId);
        CreateControl(box, icon, QRect(margin, margin, iconSize, iconSize), -1);
    }
    Window* label = NewWindow("Static", WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 0xFFFF, text != nullptr ? text : "", box);
    CreateControl(box, label, QRect(textLeft, margin, textRect.width() + 2, textRect.height()), -1);
    static_cast<QLabel*>(label->widget)->setWordWrap(true);
    Window* ok = NewWindow("Button", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, IDOK, "OK", box);
    CreateControl(box, ok, QRect((width - 88) / 2, height - margin - buttonHeight, 88, buttonHeight), -1);

    // Ctrl+C copies the box as a Windows message box does, for a player to paste where help is asked.
    const QString copy = QStringLiteral("---------------------------\n%1\n---------------------------\n%2\n"
                                        "---------------------------\nOK   \n---------------------------\n")
                             .arg(ToQt(caption != nullptr ? caption : "Error"), body);
    QObject::connect(new QShortcut(QKeySequence::Copy, box->widget), &QShortcut::activated,
                     [copy] { QGuiApplication::clipboard()->setText(copy); });

    // Centred over its owner when that is shown, as Windows places message boxes.
    Window* o = WindowOf(owner);
    const QRect over = o != nullptr && o->widget->isVisible() ? o->widget->frameGeometry()
                                                              : QGuiApplication::primaryScreen()->availableGeometry();
    box->widget->move(over.center() - QPoint(width / 2, height / 2));
    return static_cast<int>(RunModal(box, TRUE));
}

