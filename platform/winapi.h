// The Win32 API as Kivo uses it. On Windows these are the system's own
// headers; elsewhere the same names come from Kivo's own platform layer.
#pragma once

#include <string>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>

#include "platform/wide_path_win32.h"

// A message box with Kivo's own text, which is UTF-8 (a game folder named in any
// language): the ANSI function would read it in the code page.
inline int MessageBoxUtf8(HWND owner, const char* text, const char* caption, UINT type)
{
    return MessageBoxW(owner, WideText(text).c_str(), WideText(caption).c_str(), type);
}
#else
#include "platform/winapi/win32.h"

// The platform layer reads every text as UTF-8.
inline int MessageBoxUtf8(HWND owner, const char* text, const char* caption, UINT type)
{
    return MessageBoxA(owner, text, caption, type);
}
#endif

// What became of a hot key that the desktop grants later than RegisterHotKey returns
// (a Wayland desktop's portal). Sent, not posted, to the window that registered it:
// wParam is one of HotKeyState, lParam the key's name as the desktop writes it
// ("Ctrl+Alt+D", a const char*), or 0 for the key the window asked for. Windows
// decides at once: RegisterHotKey's FALSE is its "taken".
constexpr UINT WM_HOTKEY_STATE = WM_APP + 0x312;  // after WM_HOTKEY's number, clear of the tests' own
enum HotKeyState : WPARAM { HOTKEY_IN_FORCE = 0, HOTKEY_NO_KEY = 1, HOTKEY_TAKEN = 2 };

// A pick asked for from outside (`kivo --next`, bound to a key in the desktop's own
// settings where no global hot key reaches Kivo). ListenForPicks has each ask of this
// user on this display (on Windows, this desktop) reach `hwnd` as WM_HOTKEY with `id`,
// as the hot key would; FALSE when another copy of Kivo listens already. AskForPick is
// the asking side: true once the running Kivo was asked, false with the reason in `why`.
BOOL ListenForPicks(HWND hwnd, int id);
bool AskForPick(std::string& why);
