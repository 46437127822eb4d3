// Lists where the visible controls of the window titled argv[1] are on the
// screen, one line each: "x y width height text". The Windows half of the
// differential test finds what it clicks this way.
#include <windows.h>

#include <cstdio>

namespace {
BOOL CALLBACK PrintControl(HWND control, LPARAM)
{
    if (!IsWindowVisible(control))
        return TRUE;
    RECT r{};
    GetWindowRect(control, &r);
    char text[256] = {};
    GetWindowTextA(control, text, sizeof text);
    std::printf("%ld %ld %ld %ld %s\n", r.left, r.top, r.right - r.left, r.bottom - r.top, text);
    return TRUE;
}
}  // namespace

int main(int argc, char** argv)
{
    HWND dialog = argc > 1 ? FindWindowA(nullptr, argv[1]) : nullptr;
    if (dialog == nullptr)
        return 1;
    EnumChildWindows(dialog, &PrintControl, 0);
    return 0;
}
