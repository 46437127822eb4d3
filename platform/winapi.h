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
