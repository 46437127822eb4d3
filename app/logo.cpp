// The logo picture, drawn at the size its box has on the screen.
#include "app/logo.h"

#include <map>

HWND FirstPicture(HWND dialog)
{
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP)
            return child;
    }
    return nullptr;
}

void ShowLogoAtDialogScale(HWND dialog)
{
    RECT box{0, 0, kLogoBoxWidth, kLogoBoxHeight};
    MapDialogRect(dialog, &box);
    const int id = LogoForBoxHeight(box.bottom - box.top);
    if (id == IDB_LOGO)
        return;  // the template's own
    // Loaded once and kept while Kivo runs: both dialogs show it, the About box each time it opens.
    static std::map<int, HBITMAP> loaded;
    HBITMAP& logo = loaded[id];
    if (logo == nullptr)
        logo = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id));
    if (logo == nullptr)
        return;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) != SS_BITMAP)
            continue;
        // The bitmap the picture loaded from the template is its own no more.
        const auto old = reinterpret_cast<HBITMAP>(
            SendMessageA(child, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(logo)));
        if (old != nullptr && old != logo)
            DeleteObject(old);
    }
}
