// Message boxes: a small dialog made on the spot, with the system's icon for
// its kind, the text, and its buttons (OK; OK and Cancel; Yes and No), centred over its owner.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QShortcut>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <vector>

#include "platform/qt/controls.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/text.h"
#include "platform/qt/window.h"
#include "platform/winapi.h"

using namespace kivo_qt;

namespace {
// The box's answer to Escape or its window's close button is kept in DWLP_USER: OK for a
// box with one OK button, Cancel, or No (Windows' Yes/No box cannot be closed; here the
// window manager's button is always there, and closing says no).
INT_PTR MessageBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM)
{
    const int id = LOWORD(wParam);
    if (message == WM_COMMAND && id >= IDOK && id <= IDNO) {
        // Any other answer ends the box with it, as Windows' box does.
        EndDialog(hwnd, id == IDCANCEL ? GetWindowLongPtrA(hwnd, DWLP_USER) : id);
        return TRUE;
    }
    return message == WM_INITDIALOG;
}

struct BoxButton {
    int id;
    const char* text;
};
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
    // Room for two buttons (88 wide, 8 apart) between the margins.
    const int width = std::max(textLeft + textRect.width() + margin, (type & MB_TYPEMASK) == MB_OK ? 200 : 208);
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
    std::vector<BoxButton> buttons{{IDOK, "OK"}};
    if ((type & MB_TYPEMASK) == MB_OKCANCEL)
        buttons = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    else if ((type & MB_TYPEMASK) == MB_YESNO)
        buttons = {{IDYES, "&Yes"}, {IDNO, "&No"}};
    SetWindowLongPtrA(HandleOf(box), DWLP_USER, buttons.back().id);
    const int buttonWidth = 88;
    const int gap = 8;
    const int row = static_cast<int>(buttons.size()) * (buttonWidth + gap) - gap;
    QString answers;
    for (size_t i = 0; i < buttons.size(); ++i) {
        // The first is the default, as in Windows' boxes.
        const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        Window* button = NewWindow("Button", style, 0, buttons[i].id, buttons[i].text, box);
        const int left = (width - row) / 2 + static_cast<int>(i) * (buttonWidth + gap);
        CreateControl(box, button, QRect(left, height - margin - buttonHeight, buttonWidth, buttonHeight), -1);
        answers += QString(buttons[i].text).remove('&') + "   ";
    }

    // Ctrl+C copies the box as a Windows message box does, for a player to paste where help is asked.
    const QString copy = QStringLiteral("---------------------------\n%1\n---------------------------\n%2\n"
                                        "---------------------------\n%3\n---------------------------\n")
                             .arg(ToQt(caption != nullptr ? caption : "Error"), body, answers);
    QObject::connect(new QShortcut(QKeySequence::Copy, box->widget), &QShortcut::activated,
                     [copy] { QGuiApplication::clipboard()->setText(copy); });

    // Centred over its owner when that is shown, as Windows places message boxes.
    Window* o = WindowOf(owner);
    const QRect over = o != nullptr && o->widget->isVisible() ? o->widget->frameGeometry()
                                                              : QGuiApplication::primaryScreen()->availableGeometry();
    box->widget->move(over.center() - QPoint(width / 2, height / 2));
    return static_cast<int>(RunModal(box, TRUE));
}

