// The system's file chooser (GetOpenFileName) with Kivo's own texts, which are UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "platform/winapi.h"
#ifdef _WIN32
#include <commdlg.h>
#endif

// The chooser over `owner` for one file that is there, titled `title`, starting in
// `folder`, showing the files of `filter` (OPENFILENAME's form). The path chosen, or
// empty when the player cancelled. The working folder stays as it is.
inline std::string ChooseExistingFile(HWND owner, const char* title, std::string_view filter, const std::string& folder)
{
    // Room for a path of any length the chooser gives.
    constexpr size_t kRoom = 32768;
    constexpr DWORD kFlags =
        OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_DONTADDTORECENT;
#ifdef _WIN32
    // Wide, so that a folder named in any language shows and a long path comes back whole.
    const std::wstring wideTitle = WideText(title), wideFilter = WideText(filter), wideFolder = WideText(folder);
    std::wstring file(kRoom, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lpstrFilter = wideFilter.c_str();  // its closing zero ends the last pair's
    ofn.lpstrInitialDir = wideFolder.c_str();
    ofn.lpstrTitle = wideTitle.c_str();
    const auto choose = GetOpenFileNameW;
    const auto text = [](const std::wstring& chosen) { return Utf8Text(chosen.c_str()); };
#else
    const std::string filterText(filter);
    std::string file(kRoom, '\0');
    OPENFILENAMEA ofn{};
    ofn.lpstrFilter = filterText.c_str();
    ofn.lpstrInitialDir = folder.c_str();
    ofn.lpstrTitle = title;
    const auto choose = GetOpenFileNameA;
    const auto text = [](const std::string& chosen) { return std::string(chosen.c_str()); };
#endif
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.Flags = kFlags;
    if (!choose(&ofn))
        return {};
    return text(file);
}
