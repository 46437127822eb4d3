// The window menu (menus.cpp): Kivo's entries after those of the window manager.
#pragma once

#include <QPoint>

#include <string>
#include <vector>

#include "platform/qt/window.h"

namespace kivo_qt {

struct MenuItem {
    UINT flags;
    UINT_PTR id;
    std::string text;
};
struct Menu {
    std::vector<MenuItem> items;
};

void ShowSystemMenu(Window* dialog, const QPoint& at);

}  // namespace kivo_qt
