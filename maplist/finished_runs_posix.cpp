// Listing the demo folder on a POSIX system: its names are the bytes the game wrote.
#include <dirent.h>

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
