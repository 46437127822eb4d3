// The demo folder on a POSIX system: its names (the bytes the game wrote) and its time.
#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "maplist/finished_runs.h"

bool ListFileNames(const std::filesystem::path& folder, const std::function<void(std::string_view)>& each)
{
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), &closedir);
    if (!dir)
        return false;
    while (const dirent* entry = readdir(dir.get())) {
        if (entry->d_type != DT_DIR)
            each(std::string_view(entry->d_name, std::strlen(entry->d_name)));
    }
    return true;
}

uint64_t ChangeStamp(const std::filesystem::path& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return 0;
    return static_cast<uint64_t>(info.st_mtim.tv_sec) * 1000000000u + static_cast<uint64_t>(info.st_mtim.tv_nsec) + 1;
}
