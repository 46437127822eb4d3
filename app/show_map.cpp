// "Show the map": the texts' controls, the dialog's size and the levelshot's bitmap.
#include "app/show_map.h"

#include <cstdio>
#include <cstring>

#include "app/logo.h"
#include "res/resource.h"

namespace {
// The texts' band under the dialog's controls, in dialog units: three lines of text
// from the left edge of the group boxes to the right edge of the logo.
constexpr int kBandHeight = 36;
constexpr int kTextLeft = 21;
constexpr int kTextTop = 114;
constexpr int kTextWidth = 292;
constexpr int kTextHeight = 10;
constexpr int kTextIds[] = {IDC_SHOWN_NAME, IDC_SHOWN_KIND, IDC_SHOWN_TIME};

RECT DialogUnits(HWND dialog, int left, int top, int width, int height)
{
    RECT rect{left, top, left + width, top + height};
    MapDialogRect(dialog, &rect);
    return rect;
}
}  // namespace

MapShowPane::MapShowPane(HWND dialog, const std::filesystem::path& gameFolder, const std::string& player,
                         MapTable table)
    : m_dialog(dialog), m_table(std::move(table)), m_picture(FirstPicture(dialog))
{
    if (m_picture != nullptr) {
        GetWindowRect(m_picture, &m_box);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&m_box), 2);
        const RECT size = DialogUnits(dialog, 0, 0, kLogoBoxWidth, kLogoBoxHeight);
        m_box.right = m_box.left + size.right;
        m_box.bottom = m_box.top + size.bottom;
    }
    m_band = DialogUnits(dialog, 0, 0, 0, kBandHeight).bottom;
    const auto font = SendMessageA(dialog, WM_GETFONT, 0, 0);
    for (int i = 0; i < 3; ++i) {
        const RECT at = DialogUnits(dialog, kTextLeft, kTextTop + i * kTextHeight, kTextWidth, kTextHeight);
        m_texts[i] = CreateWindowExA(0, "Static", "", WS_CHILD | SS_LEFT | SS_NOPREFIX, at.left, at.top,
                                     at.right - at.left, at.bottom - at.top, dialog,
                                     reinterpret_cast<HMENU>(static_cast<intptr_t>(kTextIds[i])), nullptr, nullptr);
        SendMessageA(m_texts[i], WM_SETFONT, static_cast<WPARAM>(font), FALSE);
    }
    // The worker's answers come back on the dialog's thread.
    m_worker.emplace(gameFolder, player, m_box.right - m_box.left, m_box.bottom - m_box.top,
                     [dialog](unsigned serial) { PostMessageA(dialog, WM_MAP_SHOWN, serial, 0); });
}

MapShowPane::~MapShowPane()
{
    m_worker.reset();  // no answer comes after this
    if (m_shown != nullptr && IsWindow(m_picture))
        SetPicture(nullptr);
    else if (m_shown != nullptr)
        DeleteObject(m_shown);
}

void MapShowPane::Show(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    RECT window{};
    GetWindowRect(m_dialog, &window);
    SetWindowPos(m_dialog, nullptr, 0, 0, window.right - window.left,
                 window.bottom - window.top + (on ? m_band : -m_band), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (HWND text : m_texts)
        ShowWindow(text, on ? SW_SHOW : SW_HIDE);
    if (!on)
        Clear();
}

void MapShowPane::Follow(const std::string& map, Physics physics)
{
    if (!m_on)
        return;
    m_map = map;
    m_physics = physics;
    m_askedTable = m_table();
    m_worker->Show(map, physics, m_askedTable);
}

void MapShowPane::Clear()
{
    m_map.clear();
    m_worker->Show({}, Physics::Vq3, nullptr);  // an answer on its way is dropped
    for (HWND text : m_texts)
        SetWindowTextA(text, "");
    SetPicture(nullptr);
}

void MapShowPane::TakeAnswer(WPARAM serial)
{
    std::optional<MapShown> shown = m_worker->Take(static_cast<unsigned>(serial));
    if (!shown || !m_on)
        return;
    SetWindowTextA(m_texts[0], shown->texts.name.c_str());
    SetWindowTextA(m_texts[1], shown->texts.kind.c_str());
    SetWindowTextA(m_texts[2], shown->texts.time.c_str());
    // A levelshot that cannot be shown leaves the logo; where a terminal shows Kivo's
    // standard error, it says why.
    if (!shown->problem.empty())
        std::fprintf(stderr, "Kivo: the levelshot of %s: %s\n", shown->texts.name.c_str(), shown->problem.c_str());
    SetPicture(shown->picture ? &*shown->picture : nullptr);
    if (m_table() != m_askedTable)
        Follow(m_map, m_physics);
}

void MapShowPane::SetPicture(const Picture* picture)
{
    if (m_picture == nullptr || (picture == nullptr && m_shown == nullptr))
        return;
    HBITMAP bitmap = m_logo;
    if (picture != nullptr) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = picture->width;
        info.bmiHeader.biHeight = -picture->height;  // the top row first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (bitmap == nullptr)
            return;
        std::memcpy(bits, picture->bgr.data(), picture->bgr.size());
    }
    const auto old = reinterpret_cast<HBITMAP>(
        SendMessageA(m_picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
    if (m_logo == nullptr)
        m_logo = old;  // the logo, kept for when no levelshot is shown
    else if (old != nullptr && old != m_logo)
        DeleteObject(old);
    m_shown = picture != nullptr ? bitmap : nullptr;
    // The picture took the bitmap's size: centred in the logo's box.
    const int width = picture != nullptr ? picture->width : m_box.right - m_box.left;
    const int height = picture != nullptr ? picture->height : m_box.bottom - m_box.top;
    SetWindowPos(m_picture, nullptr, m_box.left + (m_box.right - m_box.left - width) / 2,
                 m_box.top + (m_box.bottom - m_box.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(m_dialog, &m_box, TRUE);
}
