// The demo folder on Windows: its names, read wide so that a player's name in any
// language arrives whole, given on as UTF-8; and its time, to the system's finest step.
#include <windows.h>

#include <memory>
#include <type_traits>

#include "maplist/finished_runs.h"
#include "platform/wide_path_win32.h"

bool ListFileNames(const std::filesystem::path& folder, const std::function<void(std::string_view)>& each)
{
    const std::wstring pattern = SystemPath(folder.u8string() + "\\*");
    WIN32_FIND_DATAW entry;
    // The short names are not needed; large fetches read a big folder in fewer calls.
    const HANDLE first =
        FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (first == INVALID_HANDLE_VALUE)
        return false;
    const std::unique_ptr<std::remove_pointer_t<HANDLE>, BOOL(WINAPI*)(HANDLE)> found(first, &FindClose);
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            each(Utf8Text(entry.cFileName));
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
