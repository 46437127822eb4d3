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

// The path of the program's own executable (UTF-8), however long its folder.
inline std::string ProgramFile() { return Utf8Text(ProgramPath()); }
#else
#include "platform/winapi/win32.h"

// The platform layer reads every text as UTF-8.
inline int MessageBoxUtf8(HWND owner, const char* text, const char* caption, UINT type)
{
    return MessageBoxA(owner, text, caption, type);
}

// The path of the program's own executable, however long its folder: the buffer grows
// until the whole path fits (a full one may have been cut).
inline std::string ProgramFile()
{
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n + 1 < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}
#endif
