// Finding the installed maps of a game folder: inside .pk3 archives, .pk3dir
// folders and loose maps/ folders, each map once.
#pragma once

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// The map name of an entry path directly under maps/ that ends in .bsp (any
// case). False when the entry is no map; then `problem` says why it is unsafe
// to list, or stays empty for an ordinary file that is simply not a map.
bool MapNameOfEntry(std::string_view entry, std::string& name, std::string& problem);

class MapCollector {
public:
    // Looks at one game data folder (baseq3, defrag); reports skipped archives and entries on `problems`.
    void ScanDataFolder(const std::filesystem::path& folder, std::ostream& problems);
    // One line a map, "maps/NAME.bsp", each map once, sorted without regard to case.
    std::vector<std::string> List() const;

    int archivesRead = 0;
    int archivesSkipped = 0;

private:
    void AddEntry(std::string_view entry, const std::string& where, std::ostream& problems);
    void ReadArchive(const std::filesystem::path& archive, std::ostream& problems);
    std::map<std::string, std::string> m_maps;  // by lower-case name: the first spelling found
    std::vector<std::string> m_names;           // one archive's entries, kept to spare allocations
};

// The folders whose baseq3/ and defrag/ hold the game's data: the game folder
// (the working directory) first, then the system's per-user game folders.
std::vector<std::filesystem::path> GameFolders();
// The per-user game folders of this system (none on Windows).
std::vector<std::filesystem::path> HomeGameFolders();

// Writes the list through a temporary file renamed over `target`, so that no
// half-written list is ever left. False, with the reason, when it cannot.
bool WriteMapList(const std::filesystem::path& target, const std::vector<std::string>& lines, std::string& error);
