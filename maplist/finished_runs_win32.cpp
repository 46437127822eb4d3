// The demo folder on Windows: its names, read wide so that a player's name in any
// language arrives whole, given on as UTF-8; and its time, to the system's finest step.
#include <windows.h>

#include <memory>
#include <type_traits>

#include "maplist/finished_runs.h"
#include "platform/wide_path_win32.h"

bool ListFileNames(const std::filesystem::path& folder, const std::function<void(int, std::string_view)>& each)
{
    const std::wstring pattern = SystemPath(folder.u8string() + "\\*");
    WIN32_FIND_DATAW entry;
    // The short names are not needed; large fetches read a big folder in fewer calls.
    const HANDLE first = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                          FIND_FIRST_EX_LARGE_FETCH);
    if (first == INVALID_HANDLE_VALUE)
        return false;
    const std::unique_ptr<std::remove_pointer_t<HANDLE>, BOOL(WINAPI*)(HANDLE)> found(first, &FindClose);
    // Each name made UTF-8 in the same place: up to 3 bytes for each UTF-16 unit.
    char name[3 * MAX_PATH];
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            continue;
        const int n = WideCharToMultiByte(CP_UTF8, 0, entry.cFileName, -1, name, sizeof name, nullptr, nullptr);
        if (n > 0)
            each(0, std::string_view(name, static_cast<size_t>(n - 1)));
    } while (FindNextFileW(found.get(), &entry));
    return true;
}

uint64_t ChangeStamp(const std::filesystem::path& path)
{
    WIN32_FILE_ATTRIBUTE_DATA info;
    if (!GetFileAttributesExW(SystemPath(path.u8string()).c_str(), GetFileExInfoStandard, &info))
        return 0;
    return (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 | info.ftLastWriteTime.dwLowDateTime) + 1;
}
