// The keyboard rules of dialogs (dialog_keys.cpp).
#pragma once

#include <QString>

#include "platform/qt/window.h"

class QObject;

namespace kivo_qt {

// Routes the keys and the window manager's requests of a dialog's widgets through the dialog rules.
QObject* DialogInputFilter();
// The next (or previous) control of the Tab order, and of the group of `from`, as Win32 finds them.
Window* NextTabItem(Window* dialog, Window* from, bool previous);
Window* NextGroupItem(Window* dialog, Window* from, bool previous);
// The dialog manager's rules for a key on `focus` (Win32's IsDialogMessage), and the
// keys of the focused control; true when the key was used.
bool DialogKey(Window* dialog, Window* focus, UINT key, bool shift, bool alt, const QString& typed);
// What WM_NEXTDLGCTL and DM_SETDEFID do by default: the focus, and the push button that Enter clicks.
void NextDialogControl(Window* dialog, WPARAM wParam, LPARAM lParam);
void SetDefaultId(Window* dialog, int id);
LRESULT DefaultId(Window* dialog);

}  // namespace kivo_qt
