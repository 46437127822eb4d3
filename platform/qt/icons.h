// The program's embedded resources as pictures (icons.cpp).
#pragma once

#include <QImage>

#include <string_view>

#include "platform/winapi.h"

namespace kivo_qt {

// The embedded resources of the program.
std::string_view Resources();
// A picture stored as a device-independent bitmap (no file header), as icons and bitmaps are.
QImage ImageFromDib(std::string_view dib, bool iconWithMask);

struct Icon {
    QImage image;
};
Icon* IconOf(HICON icon);

}  // namespace kivo_qt
