// The controls (controls.cpp, and the drop-down in combo_box.cpp).
#pragma once

#include <string>

#include "platform/qt/window.h"

namespace kivo_qt {

// The class of this name (Win32's class names ignore case); a plain static
// control for a name Kivo has no class of.
const WindowClass* ClassOf(const std::string& name);
// Makes the Qt widget of a control from its class and styles.
void CreateControl(Window* dialog, Window* c, const QRect& rect, int textOrdinal);
bool IsPushButton(const Window* w);
bool IsRadio(const Window* w);
// Whether the dialog template made this push button the default one.
bool IsTemplateDefault(Window* button);
LRESULT ComboBoxProc(Window* c, UINT message, WPARAM wParam, LPARAM lParam);
QWidget* CreateComboBox(Window* c, QWidget* parent, const QRect& rect, int textOrdinal);
// Tooltip controls (tooltips.cpp): a window of their own, owned by the window they serve.
LRESULT ToolTipProc(Window* tip, UINT message, WPARAM wParam, LPARAM lParam);
QWidget* CreateToolTip(Window* tip, QWidget* parent, const QRect& rect, int textOrdinal);

}  // namespace kivo_qt
