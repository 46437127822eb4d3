// Finding the installed maps of a game folder: inside .pk3 archives, .pk3dir
// folders and loose maps/ folders, each map once.
#pragma once

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "maker/map_info.h"
#include "maker/zip_directory.h"

// The longest "maps/NAME.bsp" the game can load: its paths hold 64 bytes with
// the terminating zero, and it cuts longer ones short.
constexpr size_t kMaxMapPath = 63;

// The map name of an entry path directly under maps/ that ends in .bsp (any
// case). False when the entry is no map the game can be started on; then
// `problem` says why, or stays empty for a file that is simply not a map, and
// `plain` (when given) says the same in the player's words.
bool MapNameOfEntry(std::string_view entry, std::string& name, std::string& problem, std::string* plain = nullptr);

// The same for an entry of an archive, as the game reads archives: a "\\" in its
// name stands for "/" (as some Windows tools store them), and only an entry
// stored or deflated can be unpacked.
bool MapNameOfArchiveEntry(const ArchiveEntry& entry, std::string& name, std::string& problem,
                           std::string* plain = nullptr);

// A map the list leaves out, as the player's box names it: the map's file name
// without maps/ and .bsp, and why, in the player's words.
struct LeftOutMap {
    std::string name;
    std::string why;
};
// How many of the maps left out a list's record names.
constexpr size_t kLeftOutNamed = 5;

// What holds maps: an archive, or a folder of loose map files (a data
// folder's maps/, or the maps/ folder of a .pk3dir).
struct MapSource {
    std::filesystem::path path;
    bool archive;
    // How the maps file names it (relative to the game folder when in it), and where
    // the game searches it: of two copies of a file it loads the one of the larger rank.
    std::string name = {};
    uint64_t rank = 0;
};

class MapCollector {
public:
    // Each skipped archive, folder or entry is reported on `problems`, one line each.
    explicit MapCollector(std::ostream& problems) : m_problems(problems) {}

    // Adds what one game data folder (baseq3, defrag) holds to `sources`. A data
    // folder that does not exist is none of this game's; one that cannot be listed is an error.
    void FindSources(const std::filesystem::path& dataFolder, std::vector<MapSource>& sources);
    // Takes the maps of one source, and for `info` (when set) what its archives say of them.
    void Read(const MapSource& source);
    MapInfoFinder* info = nullptr;
    // One line a map, "maps/NAME.bsp", each map once, sorted without regard to case.
    std::vector<std::string> List() const;

    // Archives and folders skipped because they could not be read.
    int Errors() const { return archivesSkipped + foldersSkipped; }

    int archivesRead = 0;
    int archivesSkipped = 0;
    int foldersSkipped = 0;
    int namesLeftOut = 0;  // entries the game could not be started on, or unsafe to name
    std::vector<LeftOutMap> leftOut;  // the first kLeftOutNamed of them

private:
    void Add(bool isMap, const std::string& name, const std::string& problem, const std::string& plain,
             std::string_view entry, const std::filesystem::path& where);
    void ReadMapFolder(const std::filesystem::path& folder);
    void SkipFolder(const std::filesystem::path& folder, const std::string& reason);

    std::ostream& m_problems;
    std::map<std::string, std::string> m_maps;  // by lower-case name: the first spelling found
};

// The folders whose baseq3/ and defrag/ hold the game's data: `game` first,
// then the system's per-user game folders.
std::vector<std::filesystem::path> GameFolders(const std::filesystem::path& game);
