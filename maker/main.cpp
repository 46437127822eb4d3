// kivo-maplist: writes maplistdf.txt in the game folder (the working
// directory) from the maps installed in its baseq3/ and defrag/ folders.
#include <iostream>

#include "maker/map_scan.h"

int main()
{
    MapCollector maps;
    for (const std::filesystem::path& game : GameFolders()) {
        maps.ScanDataFolder(game / "baseq3", std::cerr);
        maps.ScanDataFolder(game / "defrag", std::cerr);
    }
    const std::vector<std::string> list = maps.List();
    std::string error;
    if (!WriteMapList("maplistdf.txt", list, error)) {
        std::cerr << "kivo-maplist: " << error << "\n";
        return 1;
    }
    std::cout << "kivo-maplist: " << list.size() << " maps found, " << maps.archivesRead << " archives read, "
              << maps.archivesSkipped << " archives skipped\n";
    return 0;
}
