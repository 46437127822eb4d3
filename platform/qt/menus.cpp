// Menus: the window menu of a dialog (on X11 the window manager owns the real
// one, so Kivo shows the same entries as the dialog's context menu).
#include <QAction>
#include <QMenu>

#include "platform/qt/menus.h"
#include "platform/qt/text.h"
#include "platform/qt/window.h"
#include "platform/winapi.h"

namespace kivo_qt {

namespace {
// These two entries take positions 0 and 1, so the first one Kivo appends is at position 2.
std::vector<MenuItem> DefaultSystemMenu()
{
    // What an X11 window manager offers for a dialog; Kivo appends its own entries.
    return {{MF_STRING, SC_MINIMIZE, "Mi&nimize"}, {MF_STRING, SC_CLOSE, "&Close"}};
}
}  // namespace

// Builds a new popup from the stored items at each opening, so entries added or checked since the
// last one show.
void ShowSystemMenu(Window* dialog, const QPoint& at)
{
    // Makes the menu on first use. The dialog must be a top-level window: for one with a parent
    // this is null, and the loop would read through it.
    Menu* menu = reinterpret_cast<Menu*>(GetSystemMenu(HandleOf(dialog), FALSE));
    QMenu popup;
    for (const MenuItem& item : menu->items) {
        if (item.flags & MF_SEPARATOR) {
            popup.addSeparator();
            continue;
        }
        QAction* action = popup.addAction(ToQt(item.text));
        if (item.flags & MF_CHECKED) {
            // Qt ignores setChecked on an action that is not checkable, so this comes first.
            action->setCheckable(true);
            action->setChecked(true);
        }
        const UINT_PTR id = item.id;
        const HWND hwnd = HandleOf(dialog);
        // Captures the handle and id by value. A click leaves the item's flags alone: the stored
        // check mark changes only through CheckMenuItem.
        QObject::connect(action, &QAction::triggered, [hwnd, id] { PostMessageA(hwnd, WM_SYSCOMMAND, id, 0); });
    }
    popup.exec(at);
}

}  // namespace kivo_qt

using namespace kivo_qt;

// The window owns the menu, and the handle is a plain pointer to it.
HMENU GetSystemMenu(HWND hwnd, BOOL revert)
{
    Window* w = WindowOf(hwnd);
    if (w == nullptr || w->parent != nullptr)
        return nullptr;
    // Ends the handles given out before; the next call without `revert` starts again from the
    // default entries.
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
    // Growing the vector may move its items, so no MenuItem pointer may be kept across an append.
    reinterpret_cast<Menu*>(menu)->items.push_back({flags, id, text != nullptr && !(flags & MF_SEPARATOR) ? text : ""});
    return TRUE;
}

namespace {
// Without MF_BYPOSITION, `item` is an id and the first entry with it wins, separators included.
MenuItem* MenuItemAt(HMENU menu, UINT item, UINT flags)
{
    if (menu == nullptr)
        return nullptr;
    auto& items = reinterpret_cast<Menu*>(menu)->items;
    if (flags & MF_BYPOSITION)
        return item < items.size() ? &items[item] : nullptr;
    for (MenuItem& i : items) {
        if (i.id == item)
            return &i;
    }
    return nullptr;
}
}  // namespace

int GetMenuItemCount(HMENU menu) { return menu != nullptr ? static_cast<int>(reinterpret_cast<Menu*>(menu)->items.size()) : -1; }

UINT GetMenuItemID(HMENU menu, int position)
{
    // A negative position turns into a huge unsigned one, which fails the bounds check and so
    // gives -1.
    const MenuItem* item = MenuItemAt(menu, static_cast<UINT>(position), MF_BYPOSITION);
    return item != nullptr && !(item->flags & MF_SEPARATOR) ? static_cast<UINT>(item->id) : static_cast<UINT>(-1);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags)
{
    const MenuItem* i = MenuItemAt(menu, item, flags);
    // The -1 for a missing entry has every flag bit set, so compare with it before testing flags.
    return i != nullptr ? i->flags : static_cast<UINT>(-1);
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags)
{
    const MenuItem* i = MenuItemAt(menu, item, flags);
    return i != nullptr ? static_cast<int>(CopyText(i->text, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer))) : 0;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check)
{
    MenuItem* i = MenuItemAt(menu, item, check & MF_BYPOSITION);
    if (i == nullptr)
        return static_cast<DWORD>(-1);
    const DWORD was = i->flags & MF_CHECKED;
    // Only the check bit changes: checking a plain entry returns 0, and unchecking it then returns
    // MF_CHECKED.
    i->flags = (i->flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return was;
}
