// Paths on Windows. Kivo keeps a path as UTF-8 text and hands it to the system's
// wide-character functions, so that a folder named in any language works, not only
// in the letters of the ANSI code page; a long one gets the \\?\ form, which the
// system's file functions take beyond 260 characters. Map names are no paths: they
// stay the bytes of the list. Included only by the Windows files.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

inline std::wstring WideText(std::string_view utf8)
{
    if (utf8.empty())
        return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

inline std::string Utf8Text(std::wstring_view wide)
{
    if (wide.empty())
        return std::string();
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr, nullptr);
    return utf8;
}

// A path is long from this length on: a folder and a file name beneath it may
// then pass the system's old limit of 260 characters.
constexpr size_t kLongPath = MAX_PATH - 128;

// `path` (UTF-8) as the system's wide functions take it: a long one becomes
// absolute in the \\?\ form; a short one stays as it is, so that relative names
// keep their meaning and messages their look.
inline std::wstring SystemPath(std::string_view path)
{
    std::wstring wide = WideText(path);
    if (wide.size() < kLongPath || wide.rfind(L"\\\\?\\", 0) == 0)
        return wide;
    const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    std::wstring full(n, L'\0');
    full.resize(GetFullPathNameW(wide.c_str(), n, full.data(), nullptr));
    if (full.empty())
        return wide;
    if (full.rfind(L"\\\\", 0) == 0)  // \\server\share
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// `commandLine` as UTF-8 arguments, its program's name first. A folder written
// "C:\Games\Quake 3\", as shortcuts and Explorer write folders, has a \" that the
// system's rule reads as a quote character inside the quotes, which then join it with
// every argument behind it (C:\Games\Quake 3" --game oDFe.x64.exe). No Windows file
// name holds a quote: each \" after the program's name is read as a backslash that
// ends the quotes, and the rest as the arguments it is.
inline std::vector<std::string> ArgumentsOf(std::wstring_view commandLine)
{
    // The program's name follows a rule of its own: up to the next quote, or blank.
    size_t i = 0;
    if (!commandLine.empty() && commandLine[0] == L'"')
        i = std::min(commandLine.find(L'"', 1), commandLine.size() - 1) + 1;
    while (i < commandLine.size() && commandLine[i] != L' ' && commandLine[i] != L'\t')
        ++i;
    std::wstring mended(commandLine.substr(0, i));
    size_t backslashes = 0;
    for (; i < commandLine.size(); ++i) {
        const wchar_t c = commandLine[i];
        if (c == L'"' && backslashes % 2 == 1)
            mended += L'\\';  // 2n backslashes and a quote: n backslashes, and the quote ends or begins quotes
        backslashes = c == L'\\' ? backslashes + 1 : 0;
        mended += c;
    }
    std::vector<std::string> arguments;
    int count = 0;
    if (wchar_t** wide = CommandLineToArgvW(mended.c_str(), &count)) {
        for (int n = 0; n < count; ++n)
            arguments.push_back(Utf8Text(wide[n]));
        LocalFree(wide);
    }
    return arguments;
}

// The program's command line as UTF-8 arguments (ArgumentsOf).
inline std::vector<std::string> Utf8Arguments()
{
    return ArgumentsOf(GetCommandLineW());
}

// This program's executable, wide.
inline std::wstring ProgramPath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return std::wstring();
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// The folder this program's executable is in (UTF-8, without a final backslash).
inline std::string ProgramFolder()
{
    const std::wstring path = ProgramPath();
    return path.empty() ? std::string() : Utf8Text(path.substr(0, path.find_last_of(L"\\/")));
}

// `path` in a form that programs unaware of long paths take (the command
// interpreter, the game): a long one by its short (8.3) alias where the disk has
// one; as it is otherwise.
inline std::wstring ShortFormWhenLong(const std::wstring& path)
{
    if (path.size() < kLongPath)
        return path;
    const std::wstring full = SystemPath(Utf8Text(path));
    const DWORD n = GetShortPathNameW(full.c_str(), nullptr, 0);
    std::wstring alias(n, L'\0');
    alias.resize(n == 0 ? 0 : GetShortPathNameW(full.c_str(), alias.data(), n));
    if (alias.rfind(L"\\\\?\\UNC\\", 0) == 0)
        alias = L"\\\\" + alias.substr(8);
    else if (alias.rfind(L"\\\\?\\", 0) == 0)
        alias.erase(0, 4);
    return alias.empty() || alias.size() >= path.size() ? path : alias;
}

// The working folder, at any length.
inline std::wstring CurrentFolder()
{
    const DWORD n = GetCurrentDirectoryW(0, nullptr);
    std::wstring folder(n, L'\0');
    folder.resize(n == 0 ? 0 : GetCurrentDirectoryW(n, folder.data()));
    return folder;
}

// The working folder for a program started from it: empty (it inherits it) unless
// it is long, then its short alias.
inline std::wstring ChildFolder()
{
    const std::wstring folder = CurrentFolder();
    const std::wstring alias = ShortFormWhenLong(folder);
    return alias == folder ? std::wstring() : alias;
}
