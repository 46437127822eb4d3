// Which messages a dialog procedure answers with its own return value instead
// of DWLP_MSGRESULT: Win32's rule, followed by the framework's dialog procedure
// and by the Linux platform's dialog manager alike.
#pragma once

#include "platform/winapi.h"

inline bool DialogReturnsResultDirectly(UINT message)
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
