// The controls of Kivo's dialogs: buttons, static texts and pictures, the edit
// control and the status bar, each class with its own window procedure, found
// by name in one table.
#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTextOption>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/qt/controls.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/icons.h"
#include "platform/qt/text.h"
#include "platform/qt/window.h"
#include "platform/winapi.h"
#include "platform/winapi/resources.h"

namespace kivo_qt {

namespace {

DWORD ButtonType(const Window* w) { return w->style & BS_TYPEMASK; }

// ---- Buttons: push buttons, automatic radio buttons and group boxes ----------

struct ButtonData : ClassData {
    UINT check = BST_UNCHECKED;
    bool templateDefault = false;
};

// An automatic radio button checks itself and unchecks the others of its group.
void CheckRadioInGroup(Window* radio)
{
    Window* parent = radio->parent;
    auto& siblings = parent->children;
    auto self = std::find(siblings.begin(), siblings.end(), radio);
    auto first = self;
    while (first != siblings.begin() && !((*first)->style & WS_GROUP))
        --first;
    for (auto it = first; it != siblings.end(); ++it) {
        if (it != first && ((*it)->style & WS_GROUP))
            break;
        if (IsRadio(*it))
            SendMessageA(HandleOf(*it), BM_SETCHECK, *it == radio ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

// A radio button that Kivo checks itself: a click asks for the check (BN_CLICKED
// through CheckRadioInGroup) instead of toggling it. A button group of its own
// keeps Qt from unchecking the other radios of the dialog, which the Win32 group
// rules decide, while the button stays auto-exclusive and so is announced to
// accessibility tools as a radio button.
class RadioButton : public QRadioButton {
public:
    RadioButton(const QString& text, QWidget* parent) : QRadioButton(text, parent)
    {
        auto* group = new QButtonGroup(this);
        group->setExclusive(false);
        group->addButton(this);
    }

protected:
    void nextCheckState() override {}
};

// A group box as Windows draws it: an etched frame whose top line runs through
// the middle of the title, enclosing the controls laid out inside it.
class GroupBox : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QFontMetrics metrics(font());
        const int top = metrics.height() / 2;
        const QRect frame = rect().adjusted(0, top, -1, -1);
        const QPalette& colours = palette();
        painter.setPen(colours.color(QPalette::Mid));
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
        painter.setPen(colours.color(QPalette::Light));
        painter.drawRect(frame.adjusted(1, 1, 0, 0));
        if (title().isEmpty())
            return;
        const int left = metrics.averageCharWidth() + 2;
        const QRect text(left, 0, metrics.horizontalAdvance(title()) + 4, metrics.height());
        painter.fillRect(text, colours.color(QPalette::Window));
        painter.setPen(colours.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        painter.drawText(text, Qt::AlignCenter | Qt::TextShowMnemonic, title());
    }
};

QWidget* CreateButton(Window* c, QWidget* parent, const QRect&, int)
{
    if (ButtonType(c) == BS_GROUPBOX) {
        auto* group = new GroupBox(ToQt(c->text), parent);
        // A group box lies over its controls and, as on Windows, never takes the mouse.
        group->setAttribute(Qt::WA_TransparentForMouseEvents);
        group->setFocusPolicy(Qt::NoFocus);
        return group;
    }
    if (IsRadio(c)) {
        auto* radio = new RadioButton(ToQt(c->text), parent);
        QObject::connect(radio, &QRadioButton::clicked, [c] {
            CheckRadioInGroup(c);
            Notify(c, BN_CLICKED);
        });
        return radio;
    }
    auto* button = new QPushButton(ToQt(c->text), parent);
    button->setAutoDefault(false);
    button->setDefault(ButtonType(c) == BS_DEFPUSHBUTTON);
    c->Data<ButtonData>().templateDefault = button->isDefault();
    QObject::connect(button, &QPushButton::clicked, [c] { Notify(c, BN_CLICKED); });
    return button;
}

LRESULT ButtonProc(Window* c, UINT message, WPARAM wParam, LPARAM lParam)
{
    ButtonData& data = c->Data<ButtonData>();
    switch (message) {
    case WM_GETDLGCODE:
        if (IsRadio(c))
            return DLGC_BUTTON | DLGC_RADIOBUTTON;
        if (IsPushButton(c))
            return DLGC_BUTTON | (ButtonType(c) == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
        return ButtonType(c) == BS_GROUPBOX ? DLGC_STATIC : DLGC_BUTTON;
    case BM_GETCHECK:
        return data.check;
    case BM_SETCHECK:
        data.check = static_cast<UINT>(wParam);
        if (auto* radio = qobject_cast<QRadioButton*>(c->widget)) {
            radio->setChecked(wParam == BST_CHECKED);
            // The checked radio of a group is its tab stop, as the Win32 radio button makes itself.
            c->style = wParam == BST_CHECKED ? (c->style | WS_TABSTOP) : (c->style & ~WS_TABSTOP);
        }
        return 0;
    case BM_SETSTYLE:
        // The dialog manager moves the default look between push buttons this way.
        c->style = (c->style & ~BS_TYPEMASK) | (static_cast<DWORD>(wParam) & BS_TYPEMASK);
        if (auto* button = qobject_cast<QPushButton*>(c->widget))
            button->setDefault(ButtonType(c) == BS_DEFPUSHBUTTON);
        return 0;
    case BM_CLICK:
        if (IsRadio(c))
            CheckRadioInGroup(c);
        Notify(c, BN_CLICKED);
        return 0;
    default:
        return CommonMessage(c, message, wParam, lParam);
    }
}

// ---- Static texts and pictures ----------------------------------------------

namespace {
// A bitmap at its size in pixels of the dialog; on a screen that Qt scales, smoothly
// scaled to the screen's pixels (not stretched pixel by pixel).
QPixmap ScreenPixmap(const QImage& image)
{
    // The screen's own ratio is not known before the window shows: that of the largest.
    const qreal ratio = qApp->devicePixelRatio();
    QPixmap pixmap = QPixmap::fromImage(
        ratio == 1 ? image : image.scaled(image.size() * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

// A text with tab characters, drawn with the tab stops of a Windows static text:
// every eight average character widths of its font, so that columns line up alike.
// A picture's bitmap, which STM_SETIMAGE gives back when it sets another.
struct PictureData : ClassData {
    HBITMAP bitmap = nullptr;
};

class TabbedText : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QTextOption option(Qt::AlignLeft | Qt::AlignTop);
        option.setWrapMode(QTextOption::NoWrap);
        option.setTabStopDistance(8 * fontMetrics().averageCharWidth());
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
        painter.drawText(QRectF(contentsRect()), text(), option);
    }
};
}  // namespace

QWidget* CreateStatic(Window* c, QWidget* parent, const QRect&, int textOrdinal)
{
    const bool tabbed = (c->style & SS_TYPEMASK) == SS_LEFT && c->text.find('\t') != std::string::npos;
    auto* label = tabbed ? new TabbedText(parent) : new QLabel(parent);
    if ((c->style & SS_TYPEMASK) == SS_BITMAP && textOrdinal >= 0) {
        const HBITMAP bitmap = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(textOrdinal));
        c->Data<PictureData>().bitmap = bitmap;
        if (bitmap != nullptr)
            label->setPixmap(ScreenPixmap(reinterpret_cast<Icon*>(bitmap)->image));
    } else if ((c->style & SS_TYPEMASK) == SS_ICON) {
        if (Icon* icon = IconOf(c->icon))
            label->setPixmap(QPixmap::fromImage(icon->image));
    } else {
        label->setTextFormat(Qt::PlainText);  // a static's text is its letters, never markup
        label->setText(ToQt(c->text));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(false);
    }
    label->setAttribute(Qt::WA_TransparentForMouseEvents);  // statics never take the mouse
    return label;
}

LRESULT StaticProc(Window* c, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == STM_GETICON)
        return reinterpret_cast<LRESULT>(c->icon);
    if (message == STM_SETIMAGE && wParam == IMAGE_BITMAP && (c->style & SS_TYPEMASK) == SS_BITMAP && lParam != 0) {
        // The picture takes the bitmap's size, and gives back the one it had.
        auto* label = static_cast<QLabel*>(c->widget);
        label->setPixmap(ScreenPixmap(reinterpret_cast<Icon*>(lParam)->image));
        label->resize(label->pixmap().deviceIndependentSize().toSize());
        return reinterpret_cast<LRESULT>(
            std::exchange(c->Data<PictureData>().bitmap, reinterpret_cast<HBITMAP>(lParam)));
    }
    return CommonMessage(c, message, wParam, lParam);
}

// ---- The edit control -------------------------------------------------------

QWidget* CreateEdit(Window* c, QWidget* parent, const QRect&, int) { return new QLineEdit(ToQt(c->text), parent); }

LRESULT EditProc(Window* c, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_GETDLGCODE:
        return DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTARROWS;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
        c->text = FromQt(static_cast<QLineEdit*>(c->widget)->text());
        [[fallthrough]];
    default:
        return CommonMessage(c, message, wParam, lParam);
    }
}

// ---- The status bar: sunken parts along the bottom of its parent -------------

struct StatusBarData : ClassData {
    std::vector<int> parts;  // right edges
    std::vector<std::string> texts;
    std::vector<QLabel*> labels;
};

QLabel* Sunken(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return label;
}

void LayOutStatusBar(Window* bar)
{
    StatusBarData& data = bar->Data<StatusBarData>();
    QWidget* parent = bar->parent->widget;
    const int height = QFontMetrics(bar->widget->font()).height() + 6;
    bar->widget->setGeometry(0, parent->height() - height, parent->width(), height);
    int left = 0;
    for (size_t i = 0; i < data.labels.size(); ++i) {
        const int right = (i < data.parts.size() && data.parts[i] >= 0) ? data.parts[i] : parent->width();
        data.labels[i]->setGeometry(left, 0, std::max(0, right - left), height);
        left = right;
    }
}

QWidget* CreateStatusBar(Window*, QWidget* parent, const QRect&, int) { return new QWidget(parent); }

LRESULT StatusBarProc(Window* c, UINT message, WPARAM wParam, LPARAM lParam)
{
    StatusBarData& data = c->Data<StatusBarData>();
    switch (message) {
    case SB_SETPARTS: {
        const auto* edges = reinterpret_cast<const int*>(lParam);
        data.parts.assign(edges, edges + wParam);
        data.texts.resize(wParam);
        for (QLabel* label : data.labels)
            delete label;
        data.labels.clear();
        for (size_t i = 0; i < wParam; ++i) {
            data.labels.push_back(Sunken(c->widget));
            data.labels.back()->setText(ToQt(data.texts[i]));
            data.labels.back()->show();
        }
        LayOutStatusBar(c);
        return TRUE;
    }
    case SB_GETPARTS:
        if (lParam != 0)
            std::copy(data.parts.begin(), data.parts.begin() + std::min<size_t>(wParam, data.parts.size()),
                      reinterpret_cast<int*>(lParam));
        return static_cast<LRESULT>(data.parts.size());
    case SB_SETTEXTA: {
        const size_t part = wParam & 0xFF;
        if (part >= data.texts.size())
            return FALSE;
        data.texts[part] = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
        data.labels[part]->setText(ToQt(data.texts[part]));
        return TRUE;
    }
    case WM_SIZE:  // the parent's size changed: the bar keeps to its bottom edge
        LayOutStatusBar(c);
        return 0;
    case SB_GETTEXTLENGTHA:
        return wParam < data.texts.size() ? static_cast<LRESULT>(data.texts[wParam].size()) : 0;
    case SB_GETTEXTA:
        if (wParam >= data.texts.size())
            return 0;
        std::strcpy(reinterpret_cast<char*>(lParam), data.texts[wParam].c_str());
        return static_cast<LRESULT>(data.texts[wParam].size());
    default:
        return CommonMessage(c, message, wParam, lParam);
    }
}

// ---- The table of classes -----------------------------------------------------

const WindowClass kClasses[] = {
    {"#32770", &DialogWindowProc, nullptr},
    {"Button", &ButtonProc, &CreateButton},
    {"Static", &StaticProc, &CreateStatic},
    {"Edit", &EditProc, &CreateEdit},
    {"ComboBox", &ComboBoxProc, &CreateComboBox},
    {STATUSCLASSNAMEA, &StatusBarProc, &CreateStatusBar},
    {TOOLTIPS_CLASSA, &ToolTipProc, &CreateToolTip},
};
const WindowClass& kStatic = kClasses[2];

const WindowClass* FindClass(const char* name)
{
    for (const WindowClass& wc : kClasses) {
        if (QString::compare(QLatin1String(wc.name), QString::fromLatin1(name), Qt::CaseInsensitive) == 0)
            return &wc;
    }
    return nullptr;
}

}  // namespace

const WindowClass* ClassOf(const std::string& name)
{
    const WindowClass* wc = FindClass(name.c_str());
    return wc != nullptr ? wc : &kStatic;
}

bool IsPushButton(const Window* w)
{
    return w->wc->proc == &ButtonProc && (ButtonType(w) == BS_PUSHBUTTON || ButtonType(w) == BS_DEFPUSHBUTTON);
}

bool IsTemplateDefault(Window* button) { return button->Data<ButtonData>().templateDefault; }

bool IsRadio(const Window* w) { return w->wc->proc == &ButtonProc && ButtonType(w) == BS_AUTORADIOBUTTON; }

void CreateControl(Window* dialog, Window* c, const QRect& rect, int textOrdinal)
{
    QWidget* widget = c->wc->create(c, dialog->widget, rect, textOrdinal);
    Attach(c, widget);
    QRect geometry = rect;
    if (c->wc->proc == &ComboBoxProc)
        geometry.setHeight(widget->sizeHint().height());  // the closed control; the list drops below
    if (c->wc->proc == &StaticProc && (c->style & SS_TYPEMASK) == SS_BITMAP)
        geometry.setSize(static_cast<QLabel*>(widget)->pixmap().deviceIndependentSize().toSize());  // the bitmap's own size
    widget->setGeometry(geometry);
}

}  // namespace kivo_qt

using namespace kivo_qt;

// ---- The Win32 calls ------------------------------------------------------

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR text, DWORD style, int x, int y, int width, int height,
                     HWND parent, HMENU idOrMenu, HINSTANCE, LPVOID)
{
    Window* p = WindowOf(parent);
    const WindowClass* wc = className != nullptr ? FindClass(className) : nullptr;
    if (p == nullptr || wc == nullptr || wc->create == nullptr)
        return nullptr;  // controls only: Kivo's top-level windows are dialogs
    if (wc->proc == &ToolTipProc) {
        // A window of its own, owned by the one it serves, never a child of it.
        Window* tip = NewWindow(className, style & ~WS_VISIBLE, exStyle, 0, "", nullptr);
        tip->owner = p;
        Attach(tip, wc->create(tip, nullptr, QRect(), -1));
        return HandleOf(tip);
    }
    Window* c = NewWindow(className, style, exStyle, static_cast<int>(reinterpret_cast<uintptr_t>(idOrMenu)),
                          text != nullptr ? text : "", p);
    CreateControl(p, c, QRect(x, y, width, height), -1);
    if (c->wc->proc == &StatusBarProc)
        LayOutStatusBar(c);
    return HandleOf(c);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check)
{
    SendMessageA(GetDlgItem(dialog, id), BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) { return static_cast<UINT>(SendMessageA(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0)); }

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX*) { return TRUE; }
