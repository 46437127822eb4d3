/*
 * Builds the per-user folder list from environment variables alone; the disk is not looked at, so
 * a returned folder may not exist.
 */
#include <cstdlib>

#include "maker/map_scan.h"

// The game's per-user folders: ~/.q3a and $XDG_DATA_HOME/Quake3 (by default ~/.local/share/Quake3).
std::vector<std::filesystem::path> HomeGameFolders()
{
    std::vector<std::filesystem::path> folders;
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0')
        folders.push_back(std::filesystem::path(home) / ".q3a");
    const char* data = std::getenv("XDG_DATA_HOME");
    // An empty variable counts as unset: HOME=/home/a alone gives /home/a/.q3a, then
    // /home/a/.local/share/Quake3.
    if (data != nullptr && *data != '\0')
        folders.push_back(std::filesystem::path(data) / "Quake3");
    else if (home != nullptr && *home != '\0')
        folders.push_back(std::filesystem::path(home) / ".local" / "share" / "Quake3");
    return folders;
}
