#include "maker/map_scan.h"

// On Windows the game keeps everything in its own folder.
std::vector<std::filesystem::path> HomeGameFolders() { return {}; }
