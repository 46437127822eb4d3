// Dialogs (dialogs.cpp): the dialog window and its modal loop.
#pragma once

#include <QFont>
#include <QSize>

#include <string>

#include "platform/qt/window.h"

namespace kivo_qt {

LRESULT DialogWindowProc(Window* d, UINT message, WPARAM wParam, LPARAM lParam);
Window* CreateDialogWindow(const std::string& caption, DWORD style, DWORD exStyle, Window* owner, DLGPROC proc,
                           const QFont& font, QSize clientDialogUnits);
// Runs a dialog's modal loop until EndDialog; gives its result and destroys it.
INT_PTR RunModal(Window* dialog, BOOL focusDefault);

}  // namespace kivo_qt
