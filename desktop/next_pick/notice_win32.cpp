// The notice of a `Kivo.exe --next` that made no pick, on Windows (notice.h): a popup
// window that is never activated (WS_EX_NOACTIVATE, shown with SW_SHOWNOACTIVATE), over
// other windows and out of the taskbar, its text in a static control (id 0xFFFF, as a
// message box's).
#include "desktop/next_pick/notice.h"

#include "platform/wide_path_win32.h"
#include "platform/winapi.h"

namespace {

const wchar_t kClass[] = L"KivoNotice";
constexpr UINT_PTR kGoTimer = 1;
constexpr int kMargin = 12;
constexpr int kTextWidth = 360;

LRESULT CALLBACK NoticeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;  // a click closes it without taking the focus first
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_TIMER:
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

// Held while the notice is up: a mutex named after the session and this user, so that
// another user's program in the session does not hold this user's notice back (where
// it took the name first, the notice shows all the same).
HANDLE FirstNoticeUp(bool& first)
{
    wchar_t user[257] = L"";
    DWORD size = 257;
    if (!GetUserNameW(user, &size))
        user[0] = L'\0';
    const HANDLE held = CreateMutexW(nullptr, FALSE, (std::wstring(L"Local\\Kivo --next notice ") + user).c_str());
    first = held == nullptr || GetLastError() != ERROR_ALREADY_EXISTS;
    return held;
}

}  // namespace

bool ShowLoneNotice(const std::string& text)
{
    bool first = false;
    const HANDLE held = FirstNoticeUp(first);
    if (!first) {
        CloseHandle(held);
        return false;
    }
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW type = {};
    type.lpfnWndProc = NoticeProc;
    type.hInstance = instance;
    type.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    type.lpszClassName = kClass;
    RegisterClassW(&type);

    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    const HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    const std::wstring body = L"Kivo\r\n\r\n" + WideText(text);
    RECT textRect = {0, 0, kTextWidth, 0};
    const HDC dc = GetDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, font);
    DrawTextW(dc, body.c_str(), -1, &textRect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    RECT area = {0, 0, 800, 600};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    const int width = textRect.right + 2 * kMargin + 2;
    const int height = textRect.bottom + 2 * kMargin + 2;

    const HWND notice =
        CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kClass, L"Kivo", WS_POPUP | WS_BORDER,
                        area.right - width - 16, area.top + 16, width, height, nullptr, nullptr, instance, nullptr);
    if (notice != nullptr) {
        // SS_LEFT without SS_NOTIFY: a click on the text reaches the notice.
        const HWND label = CreateWindowExW(0, L"STATIC", body.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                                           kMargin, kMargin, textRect.right, textRect.bottom, notice,
                                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(0xFFFF)), instance, nullptr);
        SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        SetTimer(notice, kGoTimer, kNoticeSeconds * 1000, nullptr);
        ShowWindow(notice, SW_SHOWNOACTIVATE);
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    DeleteObject(font);
    if (held != nullptr)
        CloseHandle(held);
    return true;
}
