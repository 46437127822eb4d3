// Windows, dialogs, controls and their messages, with Win32 meaning, on Qt Widgets.
#include <QAbstractListModel>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/linux/resources.h"
#include "platform/qt/qt_platform.h"

using namespace kivo_qt;

namespace {

// One entry of a menu. The flags are kept just as AppendMenuA got them, and MF_SEPARATOR among
// them marks a divider, which has no text.
struct MenuItem {
    UINT flags;
    UINT_PTR id;
    std::string text;
};

// An HMENU in this code is a plain pointer to one of these. It belongs to its Window through
// systemMenu, so the handle dies with the window or when GetSystemMenu is called with revert set.
struct Menu {
    std::vector<MenuItem> items;
};

// GetSystemMenu copies these into a window's own menu the first time it is asked for, so entries
// appended for one dialog do not show up in another.
std::vector<MenuItem> DefaultSystemMenu()
{
    // What an X11 window manager offers for a dialog; Kivo appends its own entries.
    return {{MF_STRING, SC_MINIMIZE, "Mi&nimize"}, {MF_STRING, SC_CLOSE, "&Close"}};
}

// Text order without regard to case; texts equal but for case keep a stable order all the same.
bool CaseLess(const std::string& a, const std::string& b)
{
    // Only the common length is compared without case. If that part is equal the shorter text
    // sorts first, and texts of equal length fall back to a plain byte comparison. So "ab" and
    // "AB" are never equal, and "AB" comes first. The casts to unsigned char are needed because
    // std::tolower is undefined for negative values.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb;
    }
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// A combo box's entries in sorted order. Adding one moves 4-byte positions,
// not the texts, so that filling in any order stays quick.
class SortedEntries {
public:
    size_t size() const { return m_order.size(); }
    // The index is a position in sorted order, not in order of arrival; m_order translates it to
    // the place in m_storage. It is not checked, so callers must keep it below size().
    const std::string& operator[](size_t i) const { return m_storage[m_order[i]]; }
    void clear()
    {
        m_storage.clear();
        m_order.clear();
    }
    // Inserts after the entries that sort before it or equal it; gives its position.
    int Insert(const std::string& text)
    {
        // A text that sorts last, as each does when they come sorted, goes at the end at once.
        const bool last = m_order.empty() || !CaseLess(text, m_storage[m_order.back()]);
        // The upper bound puts a repeated text after its equals, as the quick path at the end
        // does. For "b" added to "a", "b", "c" the first entry that sorts after it is "c", so the
        // new one lands at position 2.
        const auto at = last ? m_order.end()
                             : std::upper_bound(m_order.begin(), m_order.end(), text, [this](const std::string& t, uint32_t i) {
                                   return CaseLess(t, m_storage[i]);
                               });
        const int index = static_cast<int>(at - m_order.begin());
        // The text goes into m_storage before its position is recorded, so size() - 1 is its
        // index. Growing m_storage leaves the iterator `at` valid, because that points into
        // m_order.
        m_storage.push_back(text);
        m_order.insert(at, static_cast<uint32_t>(m_storage.size() - 1));
        return index;
    }
    // The position of the first entry that does not sort before `text`.
    int LowerBound(const std::string& text) const
    {
        return static_cast<int>(std::lower_bound(m_order.begin(), m_order.end(), text,
                                                 [this](uint32_t i, const std::string& t) { return CaseLess(m_storage[i], t); }) -
                                m_order.begin());
    }

private:
    // Texts in order of arrival. Entries are never moved or removed singly, so the positions in
    // m_order stay right until clear() empties both vectors together.
    std::vector<std::string> m_storage;
    // Positions in m_storage, kept sorted by the texts they point to under CaseLess. Both binary
    // searches rely on that order.
    std::vector<uint32_t> m_order;
};

struct Window;

// The combo box's list as Qt sees it: the entries themselves, shown again in one
// go after a run of changes instead of once for each.
class EntriesModel : public QAbstractListModel {
public:
    EntriesModel(const SortedEntries& entries, QObject* parent) : QAbstractListModel(parent), m_entries(entries) {}
    // Reports the row count of the last Refresh, not the present number of entries. Qt must not
    // see the count change outside a model reset, so entries added since then stay hidden until
    // the next Refresh.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_rows; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Between a change of the entries and the next Refresh, Qt may still ask for a row that is
        // gone, for instance after the list was cleared. Such a row gives an empty value instead
        // of reading past the end.
        if ((role != Qt::DisplayRole && role != Qt::EditRole) || index.row() >= static_cast<int>(m_entries.size()))
            return QVariant();
        return ToQt(m_entries[static_cast<size_t>(index.row())]);
    }
    void Refresh()
    {
        // The row count changes between the begin and end calls, as Qt's model rules demand. A
        // full reset costs one round of updates however many entries were added.
        beginResetModel();
        m_rows = static_cast<int>(m_entries.size());
        endResetModel();
    }
    // Comparing counts is not enough: clearing three entries and adding three others gives the
    // same count, and only m_changed then tells that the texts differ.
    bool Stale() const { return m_rows != static_cast<int>(m_entries.size()) || m_changed; }
    void MarkChanged() { m_changed = true; }
    void ClearChanged() { m_changed = false; }

private:
    const SortedEntries& m_entries;
    int m_rows = 0;
    bool m_changed = false;
};

// The record behind an HWND, used for dialogs and controls alike. A null parent marks a top-level
// window, and SendMessageA, DestroyWindowTree and CommonMessage all branch on that.
struct Window {
    std::string cls;
    DWORD style = 0;
    DWORD exStyle = 0;
    int id = 0;
    Window* parent = nullptr;
    // The window a dialog belongs to, which RunModal disables meanwhile. It is not a parent: the
    // dialog is not among its children, and it may be destroyed first, so it is looked up through
    // W before use.
    Window* owner = nullptr;
    // In order of creation, which for a dialog is the order of its template. Tab order, radio
    // groups and GetDlgItem all depend on it.
    std::vector<Window*> children;
    // For an edit control this is only a copy, brought up to date from the Qt widget when the text
    // or its length is asked for. A combo box answers with its selected entry instead.
    std::string text;
    QWidget* widget = nullptr;
    DWORD thread = 0;

    // A dialog.
    DLGPROC proc = nullptr;
    LONG_PTR user = 0;
    // What the dialog procedure stores through DWLP_MSGRESULT as its answer to a message.
    // SendMessageA clears it before each call of the procedure.
    LONG_PTR msgResult = 0;
    // Set by EndDialog. RunModal reads it before it shows the dialog, so that a dialog ended
    // during WM_INITDIALOG never appears.
    bool ended = false;
    INT_PTR result = 0;
    // Exists only once RunModal has begun to wait. EndDialog therefore tests it before telling it
    // to exit.
    std::unique_ptr<QEventLoop> loop;
    std::unique_ptr<Menu> systemMenu;
    // Pixels for 4 horizontal and 8 vertical dialog units. MeasureBaseUnits replaces these
    // defaults with the values of the dialog's real font.
    int baseX = 6;
    int baseY = 13;

    // Controls.
    UINT check = BST_UNCHECKED;
    SortedEntries items;  // a combo box's entries in sorted order
    EntriesModel* model = nullptr;
    // Position in the sorted entries, or -1 for none. An entry inserted at or before it moves it
    // up by one, so that the same text stays selected.
    int selection = -1;
    // An edge of -1 means that the part reaches to the right border of the parent.
    std::vector<int> parts;               // a status bar's right edges
    std::vector<std::string> partTexts;
    // One label for each part, rebuilt by SB_SETPARTS together with partTexts so that the two have
    // equal length; SB_SETTEXTA relies on that when it checks only one of them.
    std::vector<QLabel*> partLabels;
    HICON icon = nullptr;

    DWORD ButtonType() const { return style & BS_TYPEMASK; }
    bool IsPushButton() const
    {
        return cls == "Button" && (ButtonType() == BS_PUSHBUTTON || ButtonType() == BS_DEFPUSHBUTTON);
    }
    bool IsRadio() const { return cls == "Button" && ButtonType() == BS_AUTORADIOBUTTON; }
};

// The windows that exist now. NewWindow adds to it and DestroyWindowTree removes from it, and it
// is what decides whether a handle is valid.
std::set<Window*> g_windows;
// Windows without a parent, oldest first. GetFocus walks it backwards to find the one opened last.
std::vector<Window*> g_topLevels;

// Turns a handle into its record. The pointer is only compared with the known windows before
// anything reads through it, so a null handle or one of a destroyed window gives null instead of a
// crash.
Window* W(HWND hwnd)
{
    auto* w = reinterpret_cast<Window*>(hwnd);
    return g_windows.count(w) ? w : nullptr;
}
HWND H(Window* w) { return reinterpret_cast<HWND>(w); }

// A hash of the thread's id cut to 32 bits. It has no meaning to the system and serves only for
// comparison with the value NewWindow stored, as EnumThreadWindows does.
DWORD ThisThread() { return static_cast<DWORD>(std::hash<std::thread::id>()(std::this_thread::get_id())); }

// Qt may report a widget inside a control, such as the list view of a combo box, which carries no
// property of its own. Climbing the parents finds the nearest widget that Attach or
// CreateDialogWindow tagged. The stored value still goes through W, as the record may be deleted
// before its widget.
Window* WindowOfWidget(QWidget* widget)
{
    for (; widget != nullptr; widget = widget->parentWidget()) {
        const QVariant v = widget->property("kivoWindow");
        if (v.isValid())
            return W(reinterpret_cast<HWND>(v.value<quintptr>()));
    }
    return nullptr;
}

// Follows the parents to the top-level window. Owners are not followed, so a message box leads to
// itself and not to the dialog that opened it. Null gives null.
Window* DialogOf(Window* w)
{
    while (w != nullptr && w->parent != nullptr)
        w = w->parent;
    return w;
}

// The parent gets the control's id in the low word of wParam, the code in the high word and the
// control's handle in lParam, the Win32 layout. The call is synchronous, so the dialog procedure
// has run before this returns.
void Notify(Window* control, UINT code)
{
    if (control->parent != nullptr)
        SendMessageA(H(control->parent), WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(control->id), code),
                     reinterpret_cast<LPARAM>(H(control)));
}

// An automatic radio button checks itself and unchecks the others of its group.
void CheckRadioInGroup(Window* radio)
{
    // The radio must have a parent, since the group is found among its siblings. A group starts at
    // a control with WS_GROUP and ends before the next one. With A (WS_GROUP), B, C and D
    // (WS_GROUP), a click on C walks back to A, then sets A and B unchecked and C checked, and
    // stops at D.
    Window* parent = radio->parent;
    auto& siblings = parent->children;
    auto self = std::find(siblings.begin(), siblings.end(), radio);
    auto first = self;
    while (first != siblings.begin() && !((*first)->style & WS_GROUP))
        --first;
    for (auto it = first; it != siblings.end(); ++it) {
        if (it != first && ((*it)->style & WS_GROUP))
            break;
        // Other controls inside the group are passed over and do not end it. Going through
        // BM_SETCHECK keeps the stored state and the Qt button alike.
        if ((*it)->IsRadio())
            SendMessageA(H(*it), BM_SETCHECK, *it == radio ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

// Shows the entries and the selection in the Qt control, if they changed since it last did.
void SyncCombo(Window* combo)
{
    if (!combo->model->Stale())
        return;
    auto* box = static_cast<QComboBox*>(combo->widget);
    // Resetting the model can change the box's current index. With the signals blocked that does
    // not look like a choice, and the selection is put back afterwards from the record, which is
    // the one that counts.
    const QSignalBlocker block(box);
    combo->model->Refresh();
    combo->model->ClearChanged();
    box->setCurrentIndex(combo->selection);
}

void ComboChanged(Window* combo)
{
    if (!combo->model->Stale()) {
        const HWND hwnd = H(combo);
        QTimer::singleShot(0, combo->widget, [hwnd] {
            if (Window* c = W(hwnd))
                SyncCombo(c);
        });
    }
    combo->model->MarkChanged();
}

// The one way the selection is changed to a given entry. An index out of range clears it to -1.
// With byUser set the dialog hears CBN_SELCHANGE; CB_SETCURSEL passes false, because in Win32 a
// selection made by the program sends no notice.
void SelectEntry(Window* combo, int index, bool byUser)
{
    combo->selection = (index >= 0 && index < static_cast<int>(combo->items.size())) ? index : -1;
    // The rows must be up to date before the index is set, or Qt would refuse an entry it does not
    // know yet. SyncCombo returns early when nothing changed, which is why the index is set again
    // below.
    SyncCombo(combo);
    auto* box = static_cast<QComboBox*>(combo->widget);
    {
        const QSignalBlocker block(box);
        box->setCurrentIndex(combo->selection);
    }
    if (byUser)
        Notify(combo, CBN_SELCHANGE);
}

// A combo box that shows its latest entries before it opens its list.
class ComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    void showPopup() override
    {
        // Entries may have been added since Qt last saw the list; without this the popup would
        // open with the old rows.
        if (Window* c = WindowOfWidget(this))
            SyncCombo(c);
        QComboBox::showPopup();
    }
};

// The controls the Tab key visits, in creation order. It goes by the style bits given at creation
// and not by the present state of the widgets.
std::vector<Window*> TabStops(Window* dialog)
{
    std::vector<Window*> stops;
    for (Window* c : dialog->children) {
        if ((c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED))
            stops.push_back(c);
    }
    return stops;
}

// The keyboard rules of a dialog; true when the key was one of them.
bool DialogKey(Window* dialog, Window* focus, UINT key, bool shift, const QString& typed)
{
    if (key == VK_TAB) {
        std::vector<Window*> stops = TabStops(dialog);
        if (stops.empty())
            return true;
        // Tab and Shift+Tab wrap around. With three stops and the focus on the first, Shift+Tab
        // gives (0 + 3 - 1) % 3 = 2, the last. When the focus is on no stop at all, Tab goes to
        // the first and Shift+Tab to the last.
        auto it = std::find(stops.begin(), stops.end(), focus);
        size_t i = it == stops.end() ? 0 : static_cast<size_t>(it - stops.begin());
        i = shift ? (i + stops.size() - 1) % stops.size() : (it == stops.end() ? 0 : (i + 1) % stops.size());
        SetFocus(H(stops[i]));
        return true;
    }
    if (key == VK_RETURN) {
        // Enter presses the focused push button. From any other control it acts as IDOK, sent
        // straight to the dialog with no control handle, so the dialog needs no button with that
        // id.
        if (focus != nullptr && focus->IsPushButton())
            Notify(focus, BN_CLICKED);
        else
            SendMessageA(H(dialog), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return true;
    }
    if (key == VK_ESCAPE) {
        SendMessageA(H(dialog), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return true;
    }
    // These rules hold only while the list is closed; an open list gets its keys from Qt. The cast
    // relies on a control of class "ComboBox" having been given a ComboBox widget by
    // CreateControl.
    if (focus != nullptr && focus->cls == "ComboBox" && !static_cast<QComboBox*>(focus->widget)->view()->isVisible()) {
        const int count = static_cast<int>(focus->items.size());
        if ((key == VK_DOWN || key == VK_UP) && count > 0) {
            // With nothing selected (-1), both arrows select entry 0: down gives 0 and up gives
            // -2, clamped to 0. At either end the selection stays, no notice is sent, and the key
            // still counts as handled.
            const int next = std::clamp(focus->selection + (key == VK_DOWN ? 1 : -1), 0, count - 1);
            if (next != focus->selection)
                SelectEntry(focus, next, true);
            return true;
        }
        // Only a single letter or digit jumps to an entry. The rest of the work is done by WM_CHAR
        // in ControlMessage.
        if (typed.size() == 1 && typed[0].isLetterOrNumber()) {
            SendMessageA(H(focus), WM_CHAR, typed[0].unicode(), 0);
            return true;
        }
    }
    return false;
}

void ShowSystemMenu(Window* dialog, const QPoint& at)
{
    // FALSE makes the menu if the dialog has none yet. The result is not null here because the
    // dialog is a live top-level window.
    Menu* menu = reinterpret_cast<Menu*>(GetSystemMenu(H(dialog), FALSE));
    QMenu popup;
    for (const MenuItem& item : menu->items) {
        if (item.flags & MF_SEPARATOR) {
            popup.addSeparator();
            continue;
        }
        QAction* action = popup.addAction(ToQt(item.text));
        const UINT_PTR id = item.id;
        const HWND hwnd = H(dialog);
        // Captures the handle and not the record, and posts instead of sending. If the dialog is
        // destroyed before the command is delivered, DeliverOnePosted finds no window and drops
        // it.
        QObject::connect(action, &QAction::triggered, [hwnd, id] { PostMessageA(hwnd, WM_SYSCOMMAND, id, 0); });
    }
    popup.exec(at);
}

// Routes the keyboard and the window manager's requests of a dialog's widgets through the dialog rules.
class DialogFilter : public QObject {
public:
    using QObject::QObject;

protected:
    // Sees the events of each widget it was installed on before the widget does. Returning true
    // swallows the event and false lets Qt handle it as usual.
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
            // Qt reports Shift+Tab as a key of its own, Key_Backtab, so that counts as shift
            // whatever the modifiers say.
            const bool shift = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
            // With Ctrl or Alt held there is no typed text, so a shortcut does not jump to an
            // entry of a combo box.
            const QString typed = (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) ? QString() : key->text();
            // The rules apply to the control with the focus, which need not be the widget that got
            // the event. Text is passed only when the key is none of the named ones.
            return DialogKey(dialog, W(GetFocus()), vk, shift, vk == 0 ? typed : QString());
        }
        if (event->type() == QEvent::Close && widget == dialog->widget) {
            // Qt would hide the window by itself. Instead the request goes the Win32 way: SC_CLOSE
            // becomes WM_CLOSE, which by default becomes a WM_COMMAND with IDCANCEL, and the
            // dialog procedure decides whether to call EndDialog.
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

// One filter serves all windows, since it keeps no state and finds the window from the widget. It
// is made on first use with qApp as its parent, so the application object must exist by then.
DialogFilter* Filter()
{
    static DialogFilter* filter = new DialogFilter(qApp);
    return filter;
}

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
    // The average width of the 52 letters, rounded: dividing by 26 gives twice the average, and
    // adding 1 before halving rounds up. A total of 338 pixels gives 13, then 14 / 2 = 7, where
    // the true average is 6.5.
    dialog->baseX = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    dialog->baseY = metrics.height();
}

QRect DialogUnitsToPixels(Window* dialog, int x, int y, int cx, int cy)
{
    // Multiplies, then divides with rounding to the nearest, halves away from zero. With a base of
    // 6, x = 7 gives (42 + 2) / 4 = 11 and x = -7 gives (-42 - 2) / 4 = -11. The sign test is
    // needed because integer division cuts towards zero.
    auto mul = [](int v, int base, int div) { return (v * base + (v >= 0 ? div / 2 : -div / 2)) / div; };
    return QRect(mul(x, dialog->baseX, 4), mul(y, dialog->baseY, 8), mul(cx, dialog->baseX, 4), mul(cy, dialog->baseY, 8));
}

// Makes only the record. The handle is valid at once, yet widget is still null, and many calls
// below use the widget unchecked. Attach or CreateDialogWindow must therefore supply it before the
// handle is given to a dialog procedure.
Window* NewWindow(const std::string& cls, DWORD style, DWORD exStyle, int id, const std::string& text, Window* parent)
{
    auto* w = new Window;
    w->cls = cls;
    w->style = style;
    w->exStyle = exStyle;
    w->id = id;
    w->text = text;
    w->parent = parent;
    w->thread = ThisThread();
    g_windows.insert(w);
    if (parent != nullptr)
        parent->children.push_back(w);
    else
        g_topLevels.push_back(w);
    return w;
}

void Attach(Window* w, QWidget* widget)
{
    w->widget = widget;
    // This property is the only way back from a Qt widget to its record; WindowOfWidget and
    // through it the filter and GetFocus depend on it.
    widget->setProperty("kivoWindow", QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(w)));
    widget->installEventFilter(Filter());
    // A child set visible here appears only once its dialog is shown, so the controls can be made
    // while the dialog is still hidden.
    widget->setVisible((w->style & WS_VISIBLE) != 0);
    widget->setEnabled(!(w->style & WS_DISABLED));
}

QLabel* Sunken(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return label;
}

// Puts the bar along the bottom edge of its parent and its labels side by side. With edges {100,
// -1} in a parent 300 pixels wide, the labels cover 0 to 100 and 100 to 300. An edge left of the
// one before it gives a width of 0 instead of a negative one.
void LayOutStatusBar(Window* bar)
{
    QWidget* parent = bar->parent->widget;
    const int height = QFontMetrics(bar->widget->font()).height() + 6;
    bar->widget->setGeometry(0, parent->height() - height, parent->width(), height);
    int left = 0;
    for (size_t i = 0; i < bar->partLabels.size(); ++i) {
        const int right = (i < bar->parts.size() && bar->parts[i] >= 0) ? bar->parts[i] : parent->width();
        bar->partLabels[i]->setGeometry(left, 0, std::max(0, right - left), height);
        left = right;
    }
}

// Makes the Qt widget of a control from its class and styles.
void CreateControl(Window* dialog, Window* c, const QRect& rect, int textOrdinal)
{
    QWidget* parent = dialog->widget;
    QWidget* widget = nullptr;
    if (c->cls == "Button") {
        if (c->ButtonType() == BS_GROUPBOX) {
            widget = new QGroupBox(ToQt(c->text), parent);
        } else if (c->IsRadio()) {
            auto* radio = new QRadioButton(ToQt(c->text), parent);
            // Qt would otherwise treat all radio buttons of the dialog as one group.
            // CheckRadioInGroup keeps the Win32 groups instead. It also sets the clicked button
            // again, since without Qt's exclusive mode a click on a checked button unchecks it.
            radio->setAutoExclusive(false);
            QObject::connect(radio, &QRadioButton::clicked, [c] {
                CheckRadioInGroup(c);
                Notify(c, BN_CLICKED);
            });
            widget = radio;
        } else {
            auto* button = new QPushButton(ToQt(c->text), parent);
            // Enter is handled in DialogKey, so Qt must not choose a default button of its own.
            button->setAutoDefault(false);
            button->setDefault(false);
            QObject::connect(button, &QPushButton::clicked, [c] { Notify(c, BN_CLICKED); });
            widget = button;
        }
    } else if (c->cls == "Edit") {
        widget = new QLineEdit(ToQt(c->text), parent);
    } else if (c->cls == "ComboBox") {
        auto* box = new ComboBox(parent);
        // The model reads the entries in place; they are not copied into the Qt control.
        c->model = new EntriesModel(c->items, box);
        box->setModel(c->model);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // Asks for a plain list below the box instead of a menu-like popup, in which some styles
        // ignore the limit on visible items.
        box->setStyleSheet("QComboBox { combobox-popup: 0; }");
        if (auto* view = qobject_cast<QListView*>(box->view()))
            view->setUniformItemSizes(true);
        // The height in a dialog template covers the box with its list open, so one line is taken
        // off for the box itself. A height of 130 with a 13 pixel font gives 130 / 13 - 1 = 9
        // rows. The two std::max calls prevent a division by zero and a list without rows.
        box->setMaxVisibleItems(std::max(1, rect.height() / std::max(1, box->fontMetrics().height()) - 1));
        // Qt emits activated only for a choice by the user, so setting the index from code does
        // not come back here. Choosing the entry already selected sends no notice.
        QObject::connect(box, QOverload<int>::of(&QComboBox::activated), [c](int index) {
            if (index != c->selection)
                SelectEntry(c, index, true);
        });
        widget = box;
    } else {
        // Any class not named above becomes a label, which shows a bitmap, an icon or text
        // according to the static style bits.
        auto* label = new QLabel(parent);
        if ((c->style & SS_TYPEMASK) == SS_BITMAP && textOrdinal >= 0) {
            if (auto dib = res::Find(Resources(), res::kBitmap, static_cast<uint16_t>(textOrdinal)))
                label->setPixmap(QPixmap::fromImage(ImageFromDib(*dib, false)));
        } else if ((c->style & SS_TYPEMASK) == SS_ICON) {
            // The icon is read once, here, so the caller must set it in the record before making
            // the control, as MessageBoxA does.
            if (Icon* icon = IconOf(c->icon))
                label->setPixmap(QPixmap::fromImage(icon->image));
        } else {
            label->setText(ToQt(c->text));
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setWordWrap(false);
        }
        widget = label;
    }
    Attach(c, widget);
    QRect geometry = rect;
    if (c->cls == "ComboBox")
        geometry.setHeight(widget->sizeHint().height());  // the closed control; the list drops below
    if (c->cls == "Static" && (c->style & SS_TYPEMASK) == SS_BITMAP)
        geometry.setSize(static_cast<QLabel*>(widget)->pixmap().size());  // the bitmap's own size
    widget->setGeometry(geometry);
}

// Makes a hidden top-level window whose client area is given in dialog units. The owner is kept in
// the record only: the widget gets no Qt parent, so deleting the owner's widget does not delete
// this one too.
Window* CreateDialogWindow(const std::string& caption, DWORD style, DWORD exStyle, Window* owner, DLGPROC proc,
                           const QFont& font, QSize clientDialogUnits)
{
    Window* dialog = NewWindow("#32770", style, exStyle, 0, caption, nullptr);
    dialog->owner = owner;
    dialog->proc = proc;
    // CustomizeWindowHint turns off Qt's default decorations, leaving those listed. Qt::Widget has
    // the value 0 and here stands for no extra flag.
    auto* widget = new QWidget(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                            ((style & WS_MINIMIZEBOX) ? Qt::WindowMinimizeButtonHint : Qt::Widget) |
                                            Qt::CustomizeWindowHint);
    widget->setFont(font);
    widget->setWindowTitle(ToQt(caption));
    // Must come before the size is worked out and before any control is placed, because
    // DialogUnitsToPixels uses the units measured here.
    MeasureBaseUnits(dialog, font);
    dialog->widget = widget;
    // Does by hand what Attach does, except for visibility: a dialog with WS_VISIBLE must not
    // appear before RunModal shows it, after WM_INITDIALOG has run.
    widget->setProperty("kivoWindow", QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(dialog)));
    widget->installEventFilter(Filter());
    const QRect client = DialogUnitsToPixels(dialog, 0, 0, clientDialogUnits.width(), clientDialogUnits.height());
    widget->setFixedSize(client.size());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        widget->move(screen->availableGeometry().topLeft());
    return dialog;
}

// Deletes the records of the window and its children, deepest first. A child is not taken out of
// its parent's list, so call this on a top-level window, where that list goes as well.
void DestroyWindowTree(Window* w)
{
    for (Window* c : w->children)
        DestroyWindowTree(c);
    ReleaseHotKeys(H(w));
    // Taken out of the known windows before the widget is deleted, so that events during the
    // deletion find no record through W.
    g_windows.erase(w);
    g_topLevels.erase(std::remove(g_topLevels.begin(), g_topLevels.end(), w), g_topLevels.end());
    if (w->parent == nullptr)
        delete w->widget;  // children go with it
    delete w;
}

// Shows the dialog, waits until EndDialog, destroys it and gives its result. The dialog pointer is
// dead afterwards. The wait runs a nested event loop, so timers and posted messages still arrive
// and other windows may change or vanish meanwhile.
INT_PTR RunModal(Window* dialog, BOOL focusDefault)
{
    Window* owner = dialog->owner;
    // The control that had the focus gets it back when the modal window closes, as in a Windows dialog.
    const HWND ownerFocus = GetFocus();
    // Disabling the owner also takes the focus from its controls, so the focused one had to be
    // noted before this.
    if (owner != nullptr && owner->widget != nullptr)
        owner->widget->setEnabled(false);
    // A nonzero answer to WM_INITDIALOG means that the dialog manager sets the focus, here to the
    // first tab stop. With zero the procedure has chosen the focus itself.
    if (focusDefault) {
        std::vector<Window*> stops = TabStops(dialog);
        if (!stops.empty())
            stops.front()->widget->setFocus();
    }
    if (!dialog->ended) {
        dialog->widget->show();
        dialog->widget->raise();
        // Active at once, with or without a window manager to grant it: a modal window takes the keys.
        QApplication::setActiveWindow(dialog->widget);
        dialog->loop = std::make_unique<QEventLoop>();
        dialog->loop->exec();
    }
    // Read before DestroyWindowTree deletes the record it is in.
    const INT_PTR result = dialog->result;
    // The owner may have been destroyed while the loop ran. H and W only compare the pointer, so
    // it is not read unless it is still known. It is enabled before the dialog goes, so that it
    // can become active again.
    if (owner != nullptr && W(H(owner)) && owner->widget != nullptr)
        owner->widget->setEnabled(true);
    DestroyWindowTree(dialog);
    if (owner != nullptr && W(H(owner)) && owner->widget != nullptr)
        QApplication::setActiveWindow(owner->widget);
    // The control may be gone by now, and so may one that belonged to this dialog.
    if (W(ownerFocus) != nullptr)
        SetFocus(ownerFocus);
    return result;
}

// Posted messages, delivered in order by whichever event loop runs.
std::mutex g_postedMutex;
std::deque<MSG> g_posted;

// PostMessageA queues one call of this for each message, so each call takes one message, the
// oldest.
void DeliverOnePosted()
{
    MSG msg{};
    {
        // The lock is held only while the message is taken out. Its handler may post again, and
        // locking this mutex twice on one thread would hang.
        std::lock_guard<std::mutex> lock(g_postedMutex);
        if (g_posted.empty())
            return;
        msg = g_posted.front();
        g_posted.pop_front();
    }
    Window* w = W(msg.hwnd);
    if (w == nullptr)
        return;
    // Keys posted to a control of a dialog go through the dialog's keyboard rules first.
    if (msg.message == WM_KEYDOWN) {
        Window* dialog = DialogOf(w);
        // The target of the message stands in for the focused control. No shift state or typed
        // text is passed, so only Tab, Enter, Escape and the arrows can have an effect.
        if (dialog != nullptr && DialogKey(dialog, w, static_cast<UINT>(msg.wParam), false, QString()))
            return;
    }
    // Keys that the rules did not take, and all key releases, end here and never reach a control
    // or a dialog procedure.
    if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP)
        return;
    SendMessageA(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

// For these messages the return value of the dialog procedure is itself the answer, such as a
// brush for WM_CTLCOLORSTATIC. For others it only says whether the message was handled, and the
// answer is in DWLP_MSGRESULT.
bool IsSpecialDialogResult(UINT message)
{
    switch (message) {
    case WM_QUERYDRAGICON:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_INITDIALOG:
        return true;
    default:
        return false;
    }
}

// The size includes the terminating zero, while the result does not: "hello" into 4 bytes stores
// "hel" and gives 3. A size of 0 must return early, or size - 1 would wrap to a huge number.
LRESULT CopyText(const std::string& text, WPARAM size, LPARAM buffer)
{
    if (size == 0 || buffer == 0)
        return 0;
    const size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(reinterpret_cast<char*>(buffer), text.data(), n);
    reinterpret_cast<char*>(buffer)[n] = '\0';
    return static_cast<LRESULT>(n);
}

// What every window does with a message: text, focus and the like.
LRESULT CommonMessage(Window* w, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETTEXT:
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
        // The user types into the Qt widget without the record hearing of it, so the text is
        // fetched at the moment it is asked for.
        if (auto* edit = qobject_cast<QLineEdit*>(w->widget))
            w->text = FromQt(edit->text());
        if (w->cls == "ComboBox")
            return CopyText(w->selection >= 0 ? w->items[w->selection] : std::string(), wParam, lParam);
        return CopyText(w->text, wParam, lParam);
    case WM_GETTEXTLENGTH:
        if (auto* edit = qobject_cast<QLineEdit*>(w->widget))
            w->text = FromQt(edit->text());
        if (w->cls == "ComboBox")
            return w->selection >= 0 ? static_cast<LRESULT>(w->items[w->selection].size()) : 0;
        return static_cast<LRESULT>(w->text.size());
    case WM_SETICON: {
        // One icon serves title bar, task bar and switcher alike on X11: the big one is kept.
        const HICON previous = w->icon;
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

// Answers for a child window according to its class. Messages a class does not treat break out of
// its switch and end in CommonMessage.
LRESULT ControlMessage(Window* c, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (c->cls == "Button") {
        switch (message) {
        case WM_GETDLGCODE:
            if (c->IsRadio())
                return DLGC_BUTTON | DLGC_RADIOBUTTON;
            // The push button with the focus reports itself as the default one, which matches
            // DialogKey, where Enter presses it.
            if (c->IsPushButton())
                return DLGC_BUTTON | (c->widget->hasFocus() ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
            return c->ButtonType() == BS_GROUPBOX ? DLGC_STATIC : DLGC_BUTTON;
        case BM_GETCHECK:
            return c->check;
        case BM_SETCHECK:
            // Sets this one button only; clearing the others of a group is the work of
            // CheckRadioInGroup. BM_GETCHECK answers from this stored value and does not ask Qt.
            c->check = static_cast<UINT>(wParam);
            if (auto* radio = qobject_cast<QRadioButton*>(c->widget))
                radio->setChecked(wParam == BST_CHECKED);
            return 0;
        case BM_CLICK:
            // Does the same as a click by the user, in the same order: the group is up to date
            // before the dialog is told.
            if (c->IsRadio())
                CheckRadioInGroup(c);
            Notify(c, BN_CLICKED);
            return 0;
        default:
            break;
        }
    } else if (c->cls == "ComboBox") {
        switch (message) {
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case CB_RESETCONTENT:
            c->items.clear();
            c->selection = -1;
            ComboChanged(c);
            return TRUE;
        case CB_ADDSTRING: {
            const int index = c->items.Insert(reinterpret_cast<const char*>(lParam));
            // Keeps the selection on the same text. With entry 2 selected, a text inserted at 1
            // moves it to 3.
            if (c->selection >= index)
                ++c->selection;
            ComboChanged(c);
            return index;
        }
        case CB_GETCOUNT:
            return static_cast<LRESULT>(c->items.size());
        case CB_SHOWDROPDOWN:
            if (wParam)
                static_cast<QComboBox*>(c->widget)->showPopup();
            else
                static_cast<QComboBox*>(c->widget)->hidePopup();
            return TRUE;
        case WM_CHAR: {
            // The next entry that begins with the character, each press moving on (the entries
            // are sorted: a binary search finds the run of entries with that first letter).
            const int count = static_cast<int>(c->items.size());
            const char first = static_cast<char>(std::tolower(static_cast<int>(wParam)));
            auto startsWith = [first](const std::string& e) {
                return !e.empty() && std::tolower(static_cast<unsigned char>(e[0])) == static_cast<unsigned char>(first);
            };
            // With "Alpha", "Amber", "Beta" and Alpha selected, "a" moves on to Amber. Another "a"
            // finds Beta next, which does not match, so the search below returns to Alpha. With no
            // selection the first entry is tried here.
            if (c->selection + 1 < count && startsWith(c->items[c->selection + 1])) {
                SelectEntry(c, c->selection + 1, true);
                return 0;
            }
            const int run = c->items.LowerBound(std::string(1, first));
            if (run < count && startsWith(c->items[static_cast<size_t>(run)]))
                SelectEntry(c, run, true);
            return 0;
        }
        case CB_SETCURSEL:
            SelectEntry(c, static_cast<int>(wParam), false);
            // Passing -1 clears the selection and also gives CB_ERR, as in Win32.
            return c->selection >= 0 ? c->selection : CB_ERR;
        case CB_GETCURSEL:
            return c->selection;
        case CB_GETLBTEXTLEN:
            return wParam < c->items.size() ? static_cast<LRESULT>(c->items[wParam].size()) : CB_ERR;
        case CB_GETLBTEXT:
            if (wParam >= c->items.size())
                return CB_ERR;
            // The message carries no buffer size. The caller must have room for the length that
            // CB_GETLBTEXTLEN gives and one byte more for the zero.
            std::strcpy(reinterpret_cast<char*>(lParam), c->items[wParam].c_str());
            return static_cast<LRESULT>(c->items[wParam].size());
        default:
            break;
        }
    } else if (c->cls == STATUSCLASSNAMEA) {
        switch (message) {
        case SB_SETPARTS: {
            const auto* edges = reinterpret_cast<const int*>(lParam);
            c->parts.assign(edges, edges + wParam);
            // Parts that remain keep their text and get it back on their new labels. The status
            // bar has no parts until this message comes.
            c->partTexts.resize(wParam);
            for (QLabel* label : c->partLabels)
                delete label;
            c->partLabels.clear();
            for (size_t i = 0; i < wParam; ++i) {
                c->partLabels.push_back(Sunken(c->widget));
                c->partLabels.back()->setText(ToQt(c->partTexts[i]));
                // Qt leaves a child hidden when it is added to a parent already on screen, so each
                // new label is shown explicitly.
                c->partLabels.back()->show();
            }
            LayOutStatusBar(c);
            return TRUE;
        }
        case SB_GETPARTS:
            if (lParam != 0)
                std::copy(c->parts.begin(), c->parts.begin() + std::min<size_t>(wParam, c->parts.size()),
                          reinterpret_cast<int*>(lParam));
            return static_cast<LRESULT>(c->parts.size());
        case SB_SETTEXTA: {
            // The low byte is the part; the bits above it are drawing options, which are not used
            // here.
            const size_t part = wParam & 0xFF;
            if (part >= c->partTexts.size())
                return FALSE;
            c->partTexts[part] = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
            c->partLabels[part]->setText(ToQt(c->partTexts[part]));
            return TRUE;
        }
        case SB_GETTEXTLENGTHA:
            return wParam < c->partTexts.size() ? static_cast<LRESULT>(c->partTexts[wParam].size()) : 0;
        case SB_GETTEXTA:
            if (wParam >= c->partTexts.size())
                return 0;
            std::strcpy(reinterpret_cast<char*>(lParam), c->partTexts[wParam].c_str());
            return static_cast<LRESULT>(c->partTexts[wParam].size());
        default:
            break;
        }
    } else if (c->cls == "Static" && message == STM_GETICON) {
        return reinterpret_cast<LRESULT>(c->icon);
    } else if (c->cls == "Edit" && message == WM_GETDLGCODE) {
        return DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTARROWS;
    }
    return CommonMessage(c, message, wParam, lParam);
}

// What a dialog does with a message its procedure left alone.
LRESULT DefaultDialogMessage(Window* d, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        // Posted, so the dialog procedure gets the cancel command only after the present message
        // is done.
        PostMessageA(H(d), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return 0;
    case WM_NEXTDLGCTL:
        if (lParam != 0)
            SetFocus(reinterpret_cast<HWND>(wParam));
        return 0;
    case WM_SYSCOMMAND:
        return DefWindowProcA(H(d), message, wParam, lParam);
    default:
        return CommonMessage(d, message, wParam, lParam);
    }
}

// Timers by window and id, as Win32 keeps them: two windows may each have a timer 1.
std::map<std::pair<HWND, UINT_PTR>, QTimer*> g_timers;

}  // namespace

// ---- The Win32 calls ------------------------------------------------------

INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param)
{
    // The template name is an integer resource id carried in the pointer, not a string, and its
    // low 16 bits are the id.
    const auto data = res::Find(Resources(), res::kDialog, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(templateName)));
    const auto t = data ? res::ParseDialog(*data) : std::nullopt;
    if (!t)
        return -1;
    Window* dialog = CreateDialogWindow(t->caption, t->style, t->exStyle, W(owner), proc, DialogFont(), QSize(t->cx, t->cy));
    // The controls must all exist before WM_INITDIALOG, since the procedure looks them up by id to
    // fill them in.
    for (const res::DialogItem& item : t->items) {
        Window* c = NewWindow(item.className, item.style, item.exStyle, item.id, item.text, dialog);
        CreateControl(dialog, c, DialogUnitsToPixels(dialog, item.x, item.y, item.cx, item.cy), item.textOrdinal);
    }
    const BOOL focusDefault = static_cast<BOOL>(proc(H(dialog), WM_INITDIALOG, 0, param));
    return RunModal(dialog, focusDefault);
}

// Only marks the dialog as ended and stops its loop. The record is destroyed by RunModal after the
// loop returns, because the procedure calling this is still running on it.
BOOL EndDialog(HWND hwnd, INT_PTR result)
{
    Window* d = W(hwnd);
    if (d == nullptr)
        return FALSE;
    d->ended = true;
    d->result = result;
    if (d->loop)
        d->loop->exit();
    d->widget->hide();
    return TRUE;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR text, DWORD style, int x, int y, int width, int height,
                     HWND parent, HMENU idOrMenu, HINSTANCE, LPVOID)
{
    Window* p = W(parent);
    if (p == nullptr || className == nullptr || std::string(className) != STATUSCLASSNAMEA)
        return nullptr;  // Kivo creates only its status line itself
    Window* bar = NewWindow(STATUSCLASSNAMEA, style, exStyle, static_cast<int>(reinterpret_cast<uintptr_t>(idOrMenu)),
                            text != nullptr ? text : "", p);
    auto* widget = new QWidget(p->widget);
    Attach(bar, widget);
    widget->setGeometry(x, y, width, height);
    // Replaces the rectangle just set: the bar takes its place from its parent and font, not from
    // the caller.
    LayOutStatusBar(bar);
    return H(bar);
}

// Runs the handler directly and returns its answer. Controls are answered by their class, and a
// dialog is first offered to its procedure. A handle that is null or no longer a window gives 0,
// which lets callers pass on the result of GetDlgItem unchecked.
LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = W(hwnd);
    if (w == nullptr)
        return 0;
    if (w->parent != nullptr)
        return ControlMessage(w, message, wParam, lParam);
    if (w->proc == nullptr)
        return DefaultDialogMessage(w, message, wParam, lParam);
    w->msgResult = 0;
    const INT_PTR handled = w->proc(hwnd, message, wParam, lParam);
    // The procedure may have led to the window's destruction, so the record must not be touched
    // until the handle is checked again.
    if (!W(hwnd))
        return 0;
    if (IsSpecialDialogResult(message))
        return handled;
    // A procedure that returns TRUE without setting DWLP_MSGRESULT answers 0, because the value
    // was cleared above. One that returns FALSE leaves the message to the default.
    return handled ? w->msgResult : DefaultDialogMessage(w, message, wParam, lParam);
}

// Can be called from any thread: the queue is locked, and the delivery runs on the thread of qApp.
// The handle is checked at delivery, so TRUE does not mean that the window exists.
BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    {
        std::lock_guard<std::mutex> lock(g_postedMutex);
        g_posted.push_back(MSG{hwnd, message, wParam, lParam, 0, {0, 0}});
    }
    // Queued after the message is in g_posted, so that the call finds it there.
    QMetaObject::invokeMethod(qApp, &DeliverOnePosted, Qt::QueuedConnection);
    return TRUE;
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* w = W(hwnd);
    if (w == nullptr)
        return 0;
    if (message == WM_SYSCOMMAND) {
        // Windows uses the low four bits of a system command for itself, so they are masked off
        // before the comparison.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            // Goes back through SendMessageA so that the dialog procedure sees WM_CLOSE and may
            // treat it before the default does.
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

// Looks at direct children only and gives the first with the id, in creation order.
HWND GetDlgItem(HWND dialog, int id)
{
    Window* d = W(dialog);
    if (d == nullptr)
        return nullptr;
    for (Window* c : d->children) {
        if (c->id == id)
            return H(c);
    }
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd)
{
    Window* w = W(hwnd);
    return w != nullptr ? w->id : 0;
}

HWND GetWindow(HWND hwnd, UINT relation)
{
    Window* w = W(hwnd);
    if (w == nullptr)
        return nullptr;
    if (relation == GW_OWNER)
        return H(w->owner != nullptr && W(H(w->owner)) ? w->owner : nullptr);
    if (relation == GW_CHILD)
        return w->children.empty() ? nullptr : H(w->children.front());
    // Siblings are in creation order, not in the stacking order Windows would use. The list holds
    // at least the window itself, so front and back are valid.
    const std::vector<Window*>& siblings = w->parent != nullptr ? w->parent->children : g_topLevels;
    auto it = std::find(siblings.begin(), siblings.end(), w);
    switch (relation) {
    case GW_HWNDFIRST:
        return H(siblings.front());
    case GW_HWNDLAST:
        return H(siblings.back());
    case GW_HWNDNEXT:
        return (it + 1) != siblings.end() ? H(*(it + 1)) : nullptr;
    case GW_HWNDPREV:
        return it != siblings.begin() ? H(*(it - 1)) : nullptr;
    default:
        return nullptr;
    }
}

LONG GetWindowLongA(HWND hwnd, int index) { return static_cast<LONG>(GetWindowLongPtrA(hwnd, index)); }

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index)
{
    Window* w = W(hwnd);
    if (w == nullptr)
        return 0;
    switch (index) {
    case GWL_STYLE:
        // Going through LONG extends the sign, as on 64-bit Windows: a style with the top bit set,
        // such as WS_POPUP, comes out negative.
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

// Only the two dialog slots can be written. The old value is returned, so a result of 0 can mean
// either an old value of 0 or a failure.
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value)
{
    Window* w = W(hwnd);
    if (w == nullptr)
        return 0;
    LONG_PTR* slot = index == DWLP_USER ? &w->user : index == DWLP_MSGRESULT ? &w->msgResult : nullptr;
    if (slot == nullptr)
        return 0;
    std::swap(*slot, value);
    return value;
}

HWND SetFocus(HWND hwnd)
{
    HWND previous = GetFocus();
    if (Window* w = W(hwnd)) {
        // In a window that is not active, setFocus takes effect only once the window becomes
        // active, so the window is asked to do so first.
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
            if ((*it)->widget->isVisible())
                focus = (*it)->widget->focusWidget();
        }
    }
    // The focus widget may be a part inside a control, so the search goes up to the widget that
    // has a window.
    return H(focus != nullptr ? WindowOfWidget(focus) : nullptr);
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) { return static_cast<BOOL>(SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text))); }

int GetWindowTextA(HWND hwnd, LPSTR buffer, int size)
{
    return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd) { return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) { return SetWindowTextA(GetDlgItem(dialog, id), text); }

int GetClassNameA(HWND hwnd, LPSTR buffer, int size)
{
    Window* w = W(hwnd);
    return w != nullptr ? static_cast<int>(CopyText(w->cls, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer))) : 0;
}

BOOL IsWindow(HWND hwnd) { return W(hwnd) != nullptr; }

BOOL IsWindowVisible(HWND hwnd)
{
    Window* w = W(hwnd);
    return w != nullptr && w->widget->isVisible();
}

// Qt counts a widget as disabled when a parent is, so the controls of an owner locked by RunModal
// also read as disabled.
BOOL IsWindowEnabled(HWND hwnd)
{
    Window* w = W(hwnd);
    return w != nullptr && w->widget->isEnabled();
}

BOOL IsIconic(HWND hwnd)
{
    Window* w = W(hwnd);
    return w != nullptr && w->widget->isMinimized();
}

BOOL GetClientRect(HWND hwnd, RECT* rect)
{
    Window* w = W(hwnd);
    if (w == nullptr)
        return FALSE;
    *rect = RECT{0, 0, w->widget->width(), w->widget->height()};
    return TRUE;
}

// Right and bottom are computed from the size because a Win32 RECT excludes its last edge, while
// QRect::right() is one pixel less. A control's position is turned into screen coordinates first.
BOOL GetWindowRect(HWND hwnd, RECT* rect)
{
    Window* w = W(hwnd);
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
    Window* w = W(hwnd);
    if (w == nullptr)
        return FALSE;
    const QRect now = w->widget->geometry();
    w->widget->setGeometry((flags & SWP_NOMOVE) ? now.x() : x, (flags & SWP_NOMOVE) ? now.y() : y,
                           (flags & SWP_NOSIZE) ? now.width() : width, (flags & SWP_NOSIZE) ? now.height() : height);
    return TRUE;
}

// A null handle stands for the screen, whose origin is (0, 0). From a window at (100, 50) to the
// screen, the point (5, 5) becomes (105, 55). The shift itself is returned packed, x in the low
// word and y in the high one.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count)
{
    const QPoint origin = W(from) != nullptr ? W(from)->widget->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
    const QPoint target = W(to) != nullptr ? W(to)->widget->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
    const QPoint delta = origin - target;
    for (UINT i = 0; i < count; ++i) {
        points[i].x += delta.x();
        points[i].y += delta.y();
    }
    return MAKELPARAM(static_cast<unsigned>(delta.x()), static_cast<unsigned>(delta.y()));
}

BOOL MapDialogRect(HWND dialog, RECT* rect)
{
    Window* d = W(dialog);
    if (d == nullptr)
        return FALSE;
    // Right and bottom pass through the width and height of the QRect, which convert by the same
    // formula. With base units 6 and 13, the rectangle {0, 0, 4, 8} becomes {0, 0, 6, 13}.
    const QRect a = DialogUnitsToPixels(d, rect->left, rect->top, rect->right, rect->bottom);
    *rect = RECT{a.left(), a.top(), a.width(), a.height()};
    return TRUE;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check)
{
    SendMessageA(GetDlgItem(dialog, id), BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) { return static_cast<UINT>(SendMessageA(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0)); }

HWND FindWindowExA(HWND parent, HWND after, LPCSTR className, LPCSTR text)
{
    Window* p = W(parent);
    const std::vector<Window*>& list = p != nullptr ? p->children : g_topLevels;
    auto it = list.begin();
    if (Window* a = W(after))
        it = std::find(list.begin(), list.end(), a) + 1;
    for (; it < list.end(); ++it) {
        // A null class or text matches anything. The class is compared without regard to case, the
        // text exactly.
        if ((className == nullptr || QString::compare(ToQt((*it)->cls), className, Qt::CaseInsensitive) == 0) &&
            (text == nullptr || (*it)->text == text))
            return H(*it);
    }
    return nullptr;
}

BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM param)
{
    // Works on a copy, since the callback may open or close windows and so change the list. Each
    // window is checked again before it is read, as an earlier callback may have destroyed it.
    const std::vector<Window*> windows = g_topLevels;
    for (Window* w : windows) {
        if (W(H(w)) && w->thread == threadId && !proc(H(w), param))
            return FALSE;
    }
    return TRUE;
}

DWORD GetCurrentThreadId() { return ThisThread(); }

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX*) { return TRUE; }

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT milliseconds, TIMERPROC proc)
{
    static UINT_PTR next = 1;
    // Without a window or an id the timer gets a number from the counter, and the caller needs the
    // returned id to stop it.
    const UINT_PTR timerId = hwnd == nullptr || id == 0 ? next++ : id;
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [hwnd, timerId, proc] {
        if (proc != nullptr)
            proc(hwnd, WM_TIMER, timerId, 0);
        else
            PostMessageA(hwnd, WM_TIMER, timerId, 0);
    });
    // Setting a timer again under the same window and id replaces the old one.
    KillTimer(hwnd, timerId);
    g_timers[{hwnd, timerId}] = timer;
    timer->start(static_cast<int>(milliseconds));
    return timerId;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    auto it = g_timers.find({hwnd, id});
    if (it == g_timers.end())
        return FALSE;
    // The timer may be killed from its own callback, so it is deleted only later, when Qt is back
    // in its event loop. Stopping it at once keeps it from firing again meanwhile.
    it->second->deleteLater();
    it->second->stop();
    g_timers.erase(it);
    return TRUE;
}

// ---- Message boxes --------------------------------------------------------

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

// Builds a small dialog by hand, without a template, and runs it like any other. Only the icon
// bits of the type are read, and there is just the OK button.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    const QFont font = QApplication::font();
    const QFontMetrics metrics(font);
    const QString body = ToQt(text != nullptr ? text : "");
    // Measures the text wrapped at 480 pixels; the large height leaves room for long texts. The
    // size of the box follows from this.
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
    // With an icon the text starts at 12 + 32 + 12 = 56, without one at 12.
    const int textLeft = margin + (iconSize > 0 ? iconSize + margin : 0);
    const int buttonHeight = metrics.height() + 12;
    const int width = std::max(textLeft + textRect.width() + margin, 200);
    // Stacked from the top: margin, text or icon, margin, button, margin. For 20 pixels of text,
    // no icon and a button 28 high, this is 12 + 20 + 12 + 28 + 12 = 84.
    const int height = margin + std::max(textRect.height(), iconSize) + margin + buttonHeight + margin;

    Window* box = CreateDialogWindow(caption != nullptr ? caption : "Error", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0,
                                     W(owner), &MessageBoxProc, font, QSize(0, 0));
    // The size is already in pixels, so the dialog was made with no size in dialog units and gets
    // its real one here.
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

    // Centred over its owner when that is shown, as Windows places message boxes.
    Window* o = W(owner);
    const QRect over = o != nullptr && o->widget->isVisible() ? o->widget->frameGeometry()
                                                              : QGuiApplication::primaryScreen()->availableGeometry();
    box->widget->move(over.center() - QPoint(width / 2, height / 2));
    // TRUE gives the focus to the first tab stop, the OK button, so Enter closes the box at once.
    return static_cast<int>(RunModal(box, TRUE));
}

// ---- Menus ----------------------------------------------------------------

HMENU GetSystemMenu(HWND hwnd, BOOL revert)
{
    Window* w = W(hwnd);
    if (w == nullptr || w->parent != nullptr)
        return nullptr;
    if (revert) {
        w->systemMenu.reset();
        return nullptr;
    }
    if (!w->systemMenu) {
        w->systemMenu = std::make_unique<Menu>();
        w->systemMenu->items = DefaultSystemMenu();
    }
    return reinterpret_cast<HMENU>(w->systemMenu.get());
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text)
{
    if (menu == nullptr)
        return FALSE;
    reinterpret_cast<Menu*>(menu)->items.push_back({flags, id, text != nullptr && !(flags & MF_SEPARATOR) ? text : ""});
    return TRUE;
}

namespace {
// Finds an entry by position or, without MF_BYPOSITION, by id. The pointer leads into the menu's
// vector, so use it before anything is appended, which may move the entries.
const MenuItem* MenuItemAt(HMENU menu, UINT item, UINT flags)
{
    if (menu == nullptr)
        return nullptr;
    const auto& items = reinterpret_cast<Menu*>(menu)->items;
    if (flags & MF_BYPOSITION)
        return item < items.size() ? &items[item] : nullptr;
    for (const MenuItem& i : items) {
        if (i.id == item)
            return &i;
    }
    return nullptr;
}
}  // namespace

int GetMenuItemCount(HMENU menu) { return menu != nullptr ? static_cast<int>(reinterpret_cast<Menu*>(menu)->items.size()) : -1; }

UINT GetMenuItemID(HMENU menu, int position)
{
    // A negative position turns into a huge unsigned one and so finds nothing. A separator gives
    // -1 like a missing entry.
    const MenuItem* item = MenuItemAt(menu, static_cast<UINT>(position), MF_BYPOSITION);
    return item != nullptr && !(item->flags & MF_SEPARATOR) ? static_cast<UINT>(item->id) : static_cast<UINT>(-1);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags)
{
    const MenuItem* i = MenuItemAt(menu, item, flags);
    return i != nullptr ? i->flags : static_cast<UINT>(-1);
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags)
{
    const MenuItem* i = MenuItemAt(menu, item, flags);
    return i != nullptr ? static_cast<int>(CopyText(i->text, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer))) : 0;
}

// ---- Painting -------------------------------------------------------------
// Qt paints the controls, and on X11 the window manager shows a minimized
// window's icon (set with WM_SETICON): no WM_PAINT is ever sent, and painting
// calls only bracket an empty paint.

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint)
{
    *paint = PAINTSTRUCT{reinterpret_cast<HDC>(hwnd), FALSE, RECT{0, 0, 0, 0}};
    return paint->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT*) { return TRUE; }

// Draws nothing and only tells whether there is a device context and a known icon. BeginPaint
// hands out the window handle as the context, so that is not null for a real window.
BOOL DrawIcon(HDC dc, int, int, HICON icon) { return dc != nullptr && IconOf(icon) != nullptr; }
