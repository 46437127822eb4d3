// Icons and bitmaps from the program's resources and the system's own icons,
// and the painting calls that draw them.
#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QStyle>

#include <cstring>
#include <map>
#include <memory>

#include "platform/qt/icons.h"
#include "platform/winapi.h"
#include "platform/winapi/resources.h"

extern const std::string_view KivoResources;

namespace kivo_qt {

std::string_view Resources() { return KivoResources; }

QImage ImageFromDib(std::string_view dib, bool iconWithMask)
{
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bits = 0;
    uint32_t headerSize = 0;
    if (dib.size() < 40)
        return QImage();
    std::memcpy(&headerSize, dib.data(), 4);
    std::memcpy(&width, dib.data() + 4, 4);
    std::memcpy(&height, dib.data() + 8, 4);
    std::memcpy(&bits, dib.data() + 14, 2);
    if (iconWithMask)
        height /= 2;  // an icon's height counts its mask too
    if (width <= 0 || height <= 0 || width > 1024 || height > 1024 || (bits != 16 && bits != 24 && bits != 32))
        return QImage();
    const size_t stride = (static_cast<size_t>(width) * bits / 8 + 3) / 4 * 4;
    if (dib.size() < headerSize + stride * static_cast<size_t>(height))
        return QImage();
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const unsigned char*>(dib.data() + headerSize + stride * (height - 1 - y));
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));  // written a row at a time: no call for each pixel
        for (int x = 0; x < width; ++x) {
            if (bits == 16) {
                const unsigned v = row[2 * x] | row[2 * x + 1] << 8;
                out[x] = qRgb((v >> 10 & 31) * 255 / 31, (v >> 5 & 31) * 255 / 31, (v & 31) * 255 / 31);
            } else {
                const unsigned char* p = row + x * (bits / 8);
                out[x] = qRgb(p[2], p[1], p[0]);
            }
        }
    }
    return image;
}

namespace {
std::map<uintptr_t, Icon>& Icons()
{
    static std::map<uintptr_t, Icon> icons;
    return icons;
}
}  // namespace

Icon* IconOf(HICON icon)
{
    auto& icons = Icons();
    for (auto& [key, value] : icons) {
        if (reinterpret_cast<HICON>(&value) == icon)
            return &value;
    }
    return nullptr;
}

}  // namespace kivo_qt

using namespace kivo_qt;

HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name)
{
    // Loaded once and kept while the program runs, as the icons are.
    static std::map<uintptr_t, Icon> bitmaps;
    const auto id = reinterpret_cast<uintptr_t>(name);
    auto it = bitmaps.find(id);
    if (it == bitmaps.end()) {
        const auto dib = res::Find(Resources(), res::kBitmap, static_cast<uint16_t>(id));
        if (instance == nullptr || !dib)
            return nullptr;
        it = bitmaps.emplace(id, Icon{ImageFromDib(*dib, false)}).first;
    }
    return reinterpret_cast<HBITMAP>(&it->second);
}

namespace {
// The bitmaps CreateDIBSection made, each until DeleteObject; those of the resources
// stay loaded while the program runs.
std::map<Icon*, std::unique_ptr<Icon>>& Sections()
{
    static std::map<Icon*, std::unique_ptr<Icon>> sections;
    return sections;
}
}  // namespace

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD)
{
    if (bits != nullptr)
        *bits = nullptr;
    const BITMAPINFOHEADER* header = info != nullptr ? &info->bmiHeader : nullptr;
    // What Kivo makes: 24 bits, top row first, in memory of its own. Its rows are padded
    // to four bytes, as a QImage's are.
    if (header == nullptr || usage != DIB_RGB_COLORS || section != nullptr || header->biBitCount != 24 ||
        header->biCompression != BI_RGB || header->biWidth <= 0 || header->biHeight >= 0 || bits == nullptr)
        return nullptr;
    auto icon = std::make_unique<Icon>();
    icon->image = QImage(header->biWidth, -header->biHeight, QImage::Format_BGR888);
    if (icon->image.isNull())
        return nullptr;
    *bits = icon->image.bits();
    Icon* made = icon.get();
    Sections().emplace(made, std::move(icon));
    return reinterpret_cast<HBITMAP>(made);
}

BOOL DeleteObject(HGDIOBJ object)
{
    Sections().erase(static_cast<Icon*>(object));
    return TRUE;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name)
{
    const auto key = reinterpret_cast<uintptr_t>(name) + (instance == nullptr ? 0x100000 : 0);
    auto& icons = Icons();
    auto it = icons.find(key);
    if (it == icons.end()) {
        Icon icon;
        if (instance != nullptr) {
            const auto image = res::IconImage(Resources(), static_cast<uint16_t>(reinterpret_cast<uintptr_t>(name)), 32);
            if (!image)
                return nullptr;
            icon.image = ImageFromDib(*image, true);
        } else {
            // The system's icons: those of the desktop's style.
            const std::map<uintptr_t, QStyle::StandardPixmap> standard = {
                {32513, QStyle::SP_MessageBoxCritical}, {32514, QStyle::SP_MessageBoxQuestion},
                {32515, QStyle::SP_MessageBoxWarning}, {32516, QStyle::SP_MessageBoxInformation}};
            const auto s = standard.find(reinterpret_cast<uintptr_t>(name));
            if (s == standard.end())
                return nullptr;
            icon.image = QApplication::style()->standardIcon(s->second).pixmap(32, 32).toImage();
        }
        it = icons.emplace(key, icon).first;
    }
    return reinterpret_cast<HICON>(&it->second);
}


// ---- Painting -------------------------------------------------------------
// Qt paints the controls, and on X11 the window manager shows a minimized
// window's icon (set with WM_SETICON): no WM_PAINT is ever sent, and painting
// calls only bracket an empty paint.

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint)
{
    *paint = PAINTSTRUCT{reinterpret_cast<HDC>(hwnd), FALSE, RECT{0, 0, 0, 0}};
    return paint->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT*) { return TRUE; }

BOOL DrawIcon(HDC dc, int, int, HICON icon) { return dc != nullptr && IconOf(icon) != nullptr; }
