// The drop-down list (class "ComboBox"): sorted entries, the selection, and the
// keys of the closed control, with Win32 meaning.
#include <QAbstractListModel>
#include <QApplication>
#include <QComboBox>
#include <QListView>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/chooser_order.h"
#include "platform/qt/controls.h"
#include "platform/qt/text.h"
#include "platform/qt/window.h"
#include "platform/winapi.h"

namespace kivo_qt {

namespace {

// A combo box's entries in sorted order: the texts in the order they came, and
// their numbers in sorted order cut into blocks, so that an entry that does not
// sort last moves the numbers of one block, not of all entries. A fill of sorted
// names alone needs no numbers: they are made when the first entry is added to it.
class SortedEntries {
public:
    size_t size() const { return Shared() + m_names.size(); }
    std::string_view operator[](size_t i) const
    {
        if (m_blocks.empty())
            return Text(static_cast<uint32_t>(i));
        const auto [block, at] = Find(i);
        return Text(m_blocks[block][at]);
    }
    void clear()
    {
        m_shared.reset();
        m_names.clear();
        m_blocks.clear();
        m_cursor = {};
    }
    // Takes names already in sorted order in one move, shared with their owner.
    void TakeSorted(const std::shared_ptr<const ChooserNames>& names)
    {
        clear();
        m_shared = names;
    }
    // Inserts after the entries that sort before it or equal it; gives its position.
    int Insert(std::string_view text)
    {
        if (m_blocks.empty()) {
            for (size_t i = 0; i < Shared(); ++i) {
                if (i % kBlock == 0)
                    m_blocks.emplace_back().reserve(kBlock);
                m_blocks.back().push_back(static_cast<uint32_t>(i));
            }
        }
        const auto id = static_cast<uint32_t>(size());
        m_cursor = {};
        // A text that sorts last, as each does when they come sorted, goes at the end at once.
        if (m_blocks.empty() || !ChooserLess(text, Text(m_blocks.back().back()))) {
            if (m_blocks.empty() || m_blocks.back().size() >= kBlock)
                m_blocks.emplace_back();
            m_blocks.back().push_back(id);
            m_names.Add(text);
            return static_cast<int>(id);
        }
        // The first block whose last entry sorts after the text holds its place.
        const auto block = std::upper_bound(
            m_blocks.begin(), m_blocks.end(), text,
            [this](std::string_view t, const std::vector<uint32_t>& b) { return ChooserLess(t, Text(b.back())); });
        std::vector<uint32_t>& ids = *block;
        const auto at = std::upper_bound(ids.begin(), ids.end(), text,
                                         [this](std::string_view t, uint32_t i) { return ChooserLess(t, Text(i)); });
        const size_t index = EntriesBefore(block) + static_cast<size_t>(at - ids.begin());
        ids.insert(at, id);
        m_names.Add(text);
        if (ids.size() >= 2 * kBlock) {
            std::vector<uint32_t> back(ids.begin() + kBlock, ids.end());
            ids.resize(kBlock);
            m_blocks.insert(block + 1, std::move(back));
        }
        return static_cast<int>(index);
    }
    // The position of the first entry that does not sort before `text`.
    int LowerBound(std::string_view text) const
    {
        if (m_blocks.empty()) {
            size_t first = 0;
            for (size_t count = size(); count > 0;) {
                const size_t half = count / 2;
                if (ChooserLess(Text(static_cast<uint32_t>(first + half)), text)) {
                    first += half + 1;
                    count -= half + 1;
                } else {
                    count = half;
                }
            }
            return static_cast<int>(first);
        }
        const auto block = std::lower_bound(
            m_blocks.begin(), m_blocks.end(), text,
            [this](const std::vector<uint32_t>& b, std::string_view t) { return ChooserLess(Text(b.back()), t); });
        if (block == m_blocks.end())
            return static_cast<int>(size());
        const auto at = std::lower_bound(block->begin(), block->end(), text,
                                         [this](uint32_t i, std::string_view t) { return ChooserLess(Text(i), t); });
        return static_cast<int>(EntriesBefore(block) + static_cast<size_t>(at - block->begin()));
    }

private:
    static constexpr size_t kBlock = 1024;
    using Blocks = std::vector<std::vector<uint32_t>>;

    size_t EntriesBefore(Blocks::const_iterator block) const
    {
        size_t n = 0;
        for (auto b = m_blocks.begin(); b != block; ++b)
            n += b->size();
        return n;
    }
    // The block that holds position `i`, and where in it. The last block found is
    // remembered: reading the entries in order walks through the blocks once.
    std::pair<size_t, size_t> Find(size_t i) const
    {
        if (i < m_cursor.first)
            m_cursor = {};
        while (i - m_cursor.first >= m_blocks[m_cursor.block].size()) {
            m_cursor.first += m_blocks[m_cursor.block].size();
            ++m_cursor.block;
        }
        return {m_cursor.block, i - m_cursor.first};
    }

    size_t Shared() const { return m_shared ? m_shared->size() : 0; }
    // Entry `id`: a name of the shared fill, else one added after it.
    std::string_view Text(uint32_t id) const
    {
        const size_t shared = Shared();
        return id < shared ? (*m_shared)[id] : m_names[id - shared];
    }

    std::shared_ptr<const ChooserNames> m_shared;  // the names of the last fill
    ChooserNames m_names;                          // the entries added one by one
    Blocks m_blocks;
    struct Cursor {
        size_t block = 0;
        size_t first = 0;  // the position of the block's first entry
    };
    mutable Cursor m_cursor;
};

// The combo box's list as Qt sees it: the entries themselves, shown again in one
// go after a run of changes instead of once for each.
class EntriesModel : public QAbstractListModel {
public:
    EntriesModel(const SortedEntries& entries, QObject* parent) : QAbstractListModel(parent), m_entries(entries) {}
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_rows; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if ((role != Qt::DisplayRole && role != Qt::EditRole) || index.row() >= static_cast<int>(m_entries.size()))
            return QVariant();
        return ToQt(m_entries[static_cast<size_t>(index.row())]);
    }
    void Refresh()
    {
        beginResetModel();
        m_rows = static_cast<int>(m_entries.size());
        endResetModel();
    }
    bool Stale() const { return m_rows != static_cast<int>(m_entries.size()) || m_changed; }
    void MarkChanged() { m_changed = true; }
    void ClearChanged() { m_changed = false; }

private:
    const SortedEntries& m_entries;
    int m_rows = 0;
    bool m_changed = false;
};

struct ComboData : ClassData {
    SortedEntries items;
    EntriesModel* model = nullptr;
    int selection = -1;
    int page = 1;  // the entries the dropped list shows at once
};

ComboData& Combo(Window* c) { return c->Data<ComboData>(); }

// PageUp and PageDown move by a page of the dropped list, less one entry.
int PageOf(Window* c) { return std::max(1, Combo(c).page); }

// Shows the entries and the selection in the Qt control, if they changed since it last did.
void SyncCombo(Window* combo)
{
    ComboData& data = Combo(combo);
    if (!data.model->Stale())
        return;
    auto* box = static_cast<QComboBox*>(combo->widget);
    const QSignalBlocker block(box);
    data.model->Refresh();
    data.model->ClearChanged();
    box->setCurrentIndex(data.selection);
}

void ComboChanged(Window* combo)
{
    ComboData& data = Combo(combo);
    if (!data.model->Stale()) {
        const HWND hwnd = HandleOf(combo);
        QTimer::singleShot(0, combo->widget, [hwnd] {
            if (Window* c = WindowOf(hwnd))
                SyncCombo(c);
        });
    }
    data.model->MarkChanged();
}

void SelectEntry(Window* combo, int index, bool byUser)
{
    ComboData& data = Combo(combo);
    data.selection = (index >= 0 && index < static_cast<int>(data.items.size())) ? index : -1;
    SyncCombo(combo);
    auto* box = static_cast<QComboBox*>(combo->widget);
    {
        const QSignalBlocker block(box);
        box->setCurrentIndex(data.selection);
    }
    if (byUser)
        Notify(combo, CBN_SELCHANGE);
}

// The application's style, but with the list dropped below the box, where the
// template's height gives its page, as in a Windows combo box: the style alone may
// open it over the box as a menu, which shows as many entries as fit on the screen.
class ListBelowStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        return hint == SH_ComboBox_Popup ? 0 : QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// One for all combo boxes, made with the first and ended with the application.
QStyle* ListBelow()
{
    static QPointer<ListBelowStyle> style;
    if (style.isNull()) {
        style = new ListBelowStyle(QApplication::style()->name());
        style->setParent(qApp);
    }
    return style;
}

// A combo box that shows its latest entries before it opens its list.
class ComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    void showPopup() override
    {
        if (Window* c = WindowOfWidget(this))
            SyncCombo(c);
        QComboBox::showPopup();
    }
};

}  // namespace

QWidget* CreateComboBox(Window* c, QWidget* parent, const QRect& rect, int)
{
    ComboData& data = Combo(c);
    auto* box = new ComboBox(parent);
    data.model = new EntriesModel(data.items, box);
    box->setModel(data.model);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setStyle(ListBelow());
    if (auto* view = qobject_cast<QListView*>(box->view()))
        view->setUniformItemSizes(true);
    // The list's vertical scroll bar as the style asks: with CBS_DISABLENOSCROLL always
    // there, and disabled while every entry is in view.
    QAbstractItemView* view = box->view();
    if (!(c->style & WS_VSCROLL)) {
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else if (c->style & CBS_DISABLENOSCROLL) {
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        QScrollBar* bar = view->verticalScrollBar();
        bar->setEnabled(false);
        QObject::connect(bar, &QScrollBar::rangeChanged, bar, [bar](int min, int max) { bar->setEnabled(max > min); });
    }
    // The dropped list is the template's height less the closed control and the list's border.
    data.page = std::max(1, (rect.height() - box->sizeHint().height() - 2) / std::max(1, box->fontMetrics().height()));
    box->setMaxVisibleItems(data.page);
    QObject::connect(box, QOverload<int>::of(&QComboBox::activated), [c](int index) {
        if (index != Combo(c).selection)
            SelectEntry(c, index, true);
    });
    return box;
}

LRESULT ComboBoxProc(Window* c, UINT message, WPARAM wParam, LPARAM lParam)
{
    ComboData& data = Combo(c);
    auto& items = data.items;
    switch (message) {
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_GETTEXT:
        return CopyText(data.selection >= 0 ? items[data.selection] : std::string_view(), wParam, lParam);
    case WM_GETTEXTLENGTH:
        return data.selection >= 0 ? static_cast<LRESULT>(items[data.selection].size()) : 0;
    case WM_SYSKEYDOWN:
        if (!(lParam & 0x20000000) || (wParam != VK_UP && wParam != VK_DOWN))
            return 0;
        [[fallthrough]];  // Alt+Up and Alt+Down open and close the list, as F4 does
    case WM_KEYDOWN: {
        auto* box = static_cast<QComboBox*>(c->widget);
        if (message == WM_SYSKEYDOWN || wParam == VK_F4) {
            if (box->view()->isVisible())
                box->hidePopup();
            else
                box->showPopup();
            return 0;
        }
        // The closed control moves its selection as its list would; the open list has keys of its own.
        if (box->view()->isVisible() || items.size() == 0)
            return 0;
        const int last = static_cast<int>(items.size()) - 1;
        int next = data.selection;
        switch (wParam) {
        case VK_UP:
        case VK_LEFT:
            next = data.selection - 1;
            break;
        case VK_DOWN:
        case VK_RIGHT:
            next = data.selection + 1;
            break;
        case VK_PRIOR:
            next = data.selection - PageOf(c) + 1;
            break;
        case VK_NEXT:
            next = data.selection + PageOf(c) - 1;
            break;
        case VK_HOME:
            next = 0;
            break;
        case VK_END:
            next = last;
            break;
        default:
            return 0;
        }
        next = std::clamp(next, 0, last);
        if (next != data.selection)
            SelectEntry(c, next, true);
        return 0;
    }
    case CB_RESETCONTENT:
        items.clear();
        data.selection = -1;
        ComboChanged(c);
        return TRUE;
    case CB_ADDSTRING: {
        const int index = items.Insert(reinterpret_cast<const char*>(lParam));
        if (data.selection >= index)
            ++data.selection;
        ComboChanged(c);
        return index;
    }
    case CB_ADDSORTEDNAMES: {
        const auto& names = *reinterpret_cast<const std::shared_ptr<const ChooserNames>*>(lParam);
        if (items.size() == 0) {
            items.TakeSorted(names);
        } else {
            for (size_t i = 0; i < names->size(); ++i) {
                if (items.Insert((*names)[i]) <= data.selection)
                    ++data.selection;
            }
        }
        ComboChanged(c);
        return static_cast<LRESULT>(items.size());
    }
    case CB_GETCOUNT:
        return static_cast<LRESULT>(items.size());
    case CB_SHOWDROPDOWN:
        if (wParam)
            static_cast<QComboBox*>(c->widget)->showPopup();
        else
            static_cast<QComboBox*>(c->widget)->hidePopup();
        return TRUE;
    case WM_CHAR: {
        // The next entry that begins with the character, each press moving on (the entries
        // are sorted: a binary search finds the run of entries with that first letter).
        const int count = static_cast<int>(items.size());
        const char first = static_cast<char>(AsciiLower(static_cast<unsigned char>(wParam)));
        auto startsWith = [first](std::string_view e) { return StartsWithTyped(e, first); };
        if (data.selection + 1 < count && startsWith(items[data.selection + 1])) {
            SelectEntry(c, data.selection + 1, true);
            return 0;
        }
        const int run = items.LowerBound(std::string(1, first));
        if (run < count && startsWith(items[static_cast<size_t>(run)]))
            SelectEntry(c, run, true);
        return 0;
    }
    case CB_SETCURSEL:
        SelectEntry(c, static_cast<int>(wParam), false);
        return data.selection >= 0 ? data.selection : CB_ERR;
    case CB_GETCURSEL:
        return data.selection;
    case CB_FINDSTRINGEXACT: {
        // The entries equal to the text but for case stand together, the one in capitals
        // first: the first after the start (-1: the first at all), else the first of them.
        std::string text = reinterpret_cast<const char*>(lParam);
        for (char& ch : text)
            ch = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
        const auto same = [&text](std::string_view e) {
            return e.size() == text.size() && std::equal(e.begin(), e.end(), text.begin(), [](char a, char b) {
                       return AsciiLower(static_cast<unsigned char>(a)) == AsciiLower(static_cast<unsigned char>(b));
                   });
        };
        const int first = items.LowerBound(text);
        int found = CB_ERR;
        for (int i = first; i < static_cast<int>(items.size()) && same(items[static_cast<size_t>(i)]); ++i) {
            if (found == CB_ERR)
                found = i;
            if (i > static_cast<int>(wParam)) {
                found = i;
                break;
            }
        }
        return found;
    }
    case CB_GETLBTEXTLEN:
        return wParam < items.size() ? static_cast<LRESULT>(items[wParam].size()) : CB_ERR;
    case CB_GETLBTEXT: {
        if (wParam >= items.size())
            return CB_ERR;
        const std::string_view text = items[wParam];
        std::memcpy(reinterpret_cast<char*>(lParam), text.data(), text.size());
        reinterpret_cast<char*>(lParam)[text.size()] = '\0';
        return static_cast<LRESULT>(text.size());
    }
    default:
        return CommonMessage(c, message, wParam, lParam);
    }
}

}  // namespace kivo_qt
