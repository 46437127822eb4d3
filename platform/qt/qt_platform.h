// Internals shared by the files of the Linux platform layer.
#pragma once

#include <QImage>
#include <QString>

#include <string>
#include <string_view>

#include "platform/winapi.h"

namespace kivo_qt {

// Kivo's 8-bit text and Qt's text.
inline QString ToQt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }
inline std::string FromQt(const QString& text) { return text.toUtf8().toStdString(); }

// The embedded resources of the program.
std::string_view Resources();
// A picture stored as a device-independent bitmap (no file header), as icons and bitmaps are.
QImage ImageFromDib(std::string_view dib, bool iconWithMask);

struct Icon {
    QImage image;
};
Icon* IconOf(HICON icon);

// A window's hot keys lapse when the window is destroyed.
void ReleaseHotKeys(HWND hwnd);

}  // namespace kivo_qt
