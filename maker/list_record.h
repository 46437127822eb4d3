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
    std::vector<std::string>
        stamps;  // one line a source: "TIME NAME" ("-" when not there), the name relative to the game folder when in it
                 // (kivo-maplist marks one it could not read with "?" first)
    // The data folders of the game folder and the per-user folders (there or not) and each
    // map folder, with their times: what changes when an archive or map comes or goes.
    std::vector<std::string> folders;
    // The names the list leaves out, once the sources were read: how many, and the first few.
    int leftOutCount = 0;
    std::vector<LeftOutMap> leftOut;
};
GameSources FindGameSources(const std::filesystem::path& game, MapCollector& maps);

// The record's lines for a list of these bytes made from these sources. `previous`:
// the list line of the list it replaces, when kivo-maplist made that one (empty
// otherwise), so that the old list stays known as kivo-maplist's until the new
// one is in its place.
std::vector<std::string> MapListRecord(const std::string& list, const GameSources& found,
                                       const std::string& previous = {});
// What the record in `game` says the list leaves out: how many names (0 without a record),
// and the first few (`first`).
int RecordedLeftOut(const std::filesystem::path& game, std::vector<LeftOutMap>& first);

// The record's line for the list in the game folder when kivo-maplist made it; empty otherwise.
std::string MadeListLine(const std::filesystem::path& game);

enum class MapListState {
    kUpToDate,       // no archive or map folder changed since the list was made, or it was written by hand after
    kMadeOutOfDate,  // kivo-maplist made it, and the maps changed since
    kOwnOutOfDate,   // made or edited by hand (or marked read-only), and an archive or map folder came after it
    kMadeUnread,     // kivo-maplist made it, and an archive it could not read (still being copied, locked) is as it was
};

// What the checks of one game folder found, kept from one to the next: the
// archives and map folders are found again (their folders listed) only when a
// folder changed since they were last found, whatever else came into it.
struct MapListCheck {
    std::string record;                // the record they were taken from or found against
    std::vector<std::string> folders;  // "TIME NAME", as the record's folder lines
    std::string sources;               // "STAMP NAME" lines, as the record's source lines
    int64_t foundAt = 0;               // when the folders had these times
    int findings = 0;                  // how often the folders were listed
};

// Where the list of the game folder `game` stands. Costs a look at each folder
// and each archive and map folder; only when a folder changed since the last
// check (`kept`, when given) are the folders listed again, and the list is read
// only when it may be behind.
MapListState CheckMapList(const std::filesystem::path& game, MapListCheck* kept = nullptr);

// Whether the list is exactly the one kivo-maplist wrote last, or the one that was
// in its place before, and is not marked read-only.
bool MapListMadeByMaker(const std::filesystem::path& game);

// Whether the list is marked read-only: the player's, never replaced.
bool MapListReadOnly(const std::filesystem::path& game);
