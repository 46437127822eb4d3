// What kivo-maplist made, kept beside the list: the list's size and hash and the
// archives and map folders it read with their times; and, from it, whether a list
// still follows the installed maps, which Kivo asks before it reads the list.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "maker/map_scan.h"

// The record beside maplistdf.txt.
constexpr const char kMapListRecordFile[] = "maplistdf.txt.kivo";
// Where "Update map list" keeps a list made or edited by hand before it is made anew.
constexpr const char kMapListBackupFile[] = "maplistdf.txt.bak";

// The archives and map folders kivo-maplist reads for a game folder, found as it
// finds them, each with its time as the record writes it.
struct GameSources {
    std::vector<MapSource> sources;
    std::vector<std::string> stamps;  // one line a source: "TIME NAME" ("-" when not there), the name relative to the game folder when in it
    // The data folders of the game folder and the per-user folders (there or not) and each
    // map folder, with their times: what changes when an archive or map comes or goes.
    std::vector<std::string> folders;
};
GameSources FindGameSources(const std::filesystem::path& game, MapCollector& maps);

// The record's lines for a list of these bytes made from these sources.
std::vector<std::string> MapListRecord(const std::string& list, const GameSources& found);

enum class MapListState {
    kUpToDate,          // no archive or map folder changed since the list was made, or it was written by hand after
    kMadeOutOfDate,     // kivo-maplist made it, and the maps changed since
    kOwnOutOfDate,      // made or edited by hand, and an archive or map folder is newer
};

// Where the list of the game folder `game` stands. Costs a look at each folder of
// the record; only when one changed, a look at each archive, and the list is read.
// An archive rewritten in place under its name leaves its folder as it was, and is
// not noticed.
MapListState CheckMapList(const std::filesystem::path& game);

// Whether the list is exactly the one kivo-maplist wrote last.
bool MapListMadeByMaker(const std::filesystem::path& game);
