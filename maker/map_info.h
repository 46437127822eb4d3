// What the archives say of each map, kept by kivo-maplist beside the list in
// maplistdf.txt.maps and read by Kivo for its pick filters and the map's picture:
// the map's own description (scripts/*.defi, the defrag mod's), Quake 3's arena
// files (scripts/arenas.txt, scripts/*.arena) and where its levelshot is.
//
// The file: a first line "kivo-maplist maps 1", then one line a map of the list,
// eight fields separated by tabs (no field holds a tab or a control character):
//   NAME DEFI PHYSICS STYLE LONGNAME AUTHOR SHOT_ARCHIVE SHOT_ENTRY
// NAME as the list spells it; DEFI "1" when a .defi describes the map, else "0";
// PHYSICS "vq3", "cpm" or "both" (empty without a .defi); STYLE "run", "accuracy",
// "level", "training", "ctf" or what the .defi says otherwise (empty without one);
// LONGNAME and AUTHOR as the archive has them, colour codes ("^1") kept;
// SHOT_ARCHIVE the archive holding the levelshot the game loads (relative to the
// game folder, with "/", when in it; absolute otherwise) and SHOT_ENTRY its entry
// there; both empty when the map has none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "maker/zip_directory.h"

struct MapSource;

// The maps file beside maplistdf.txt, and its first line.
constexpr const char kMapInfoFile[] = "maplistdf.txt.maps";
constexpr const char kMapInfoHeader[] = "kivo-maplist maps 1";

// The defrag mod's reader takes this much of a .defi, and of each field.
constexpr size_t kDefiReadBytes = 8192;
constexpr size_t kDefiFieldChars = 32;
// The largest scripts entry read at all: a bigger one is passed over.
constexpr size_t kScriptEntryCap = 64 * 1024;

struct MapInfo {
    std::string name;
    bool defi = false;  // a .defi describes it: a defrag map
    bool vq3 = false;   // made for VQ3 (so, too, a .defi that names neither physics)
    bool cpm = false;
    std::string style;  // lower case; "ctf" for any value holding it
    std::string longName;
    std::string author;
    std::string shotArchive;
    std::string shotEntry;

    // "vq3", "cpm", "both" or "".
    const char* PhysicsText() const;
};

// One record of a .defi or an arena file: its keys and values as written (values
// cut at `fieldChars` characters when that is not 0), views into the text read.
struct ScriptRecord {
    std::vector<std::pair<std::string_view, std::string_view>> fields;
    // The value of the last field of this key in any case; false when there is none.
    bool Find(std::string_view key, std::string_view& value) const;
};
// Hands each "{ key value ... }" record of `text` to `onRecord`; false, with the
// reason, when the text is not such records (junk, no braces, a record never closed).
// Comments ("//", "/* */") are skipped, as the game's own parser does.
bool ParseScriptRecords(std::string_view text, size_t fieldChars,
                        const std::function<void(const ScriptRecord&)>& onRecord, std::string& problem);

// The .defi records of `text` (its first kDefiReadBytes bytes) as map descriptions;
// records without a map are passed over, as is the whole text when it is no records.
bool ParseDefi(std::string_view text, std::vector<MapInfo>& maps, std::string& problem);

// `text` without the game's colour codes ("^" and one character).
std::string WithoutColourCodes(std::string_view text);

// Gathers, archive by archive, what kivo-maplist's maps file says. The copy the
// game loads wins: of two archives it searches the one with the larger `rank`
// first (see MapSource::rank).
class MapInfoFinder {
public:
    explicit MapInfoFinder(std::ostream& problems) : m_problems(problems) {}

    // Whether kivo-maplist wants this entry's data, or its name.
    static bool Wanted(std::string_view entry);
    // Takes the wanted entries of the archive `source` (`entries`, as its directory
    // has them), reading the scripts from `archive`.
    void TakeArchive(ByteSource& archive, const MapSource& source, const std::vector<ArchiveEntry>& entries);
    // The maps of the list (as it spells them, each once), described; once, as
    // what was gathered goes into what it gives back.
    std::vector<MapInfo> Describe(const std::vector<std::string>& names);

private:
    // A file's maps as read: from a .defi, or (`defi` false) an arena file's long names.
    struct Script {
        uint64_t rank;
        std::vector<MapInfo> maps;
    };
    struct Shot {
        int format;  // the game tries .tga, .jpg, .jpeg and .png in this order
        uint64_t rank;
        std::string archive;
        std::string entry;
    };
    std::ostream& m_problems;
    std::string m_text;                                 // the entry read last; kept for its room
    std::unordered_map<std::string, Script> m_scripts;  // by lower-case entry name
    std::unordered_map<std::string, Shot> m_shots;      // by lower-case map name: the one the game loads
};

// The maps file's lines for these maps, header first.
std::vector<std::string> MapInfoLines(const std::vector<MapInfo>& maps);

// The maps file read: each map by its name in any case.
class MapInfoTable {
public:
    // False, with the reason, when the file cannot be read or is not a maps file
    // of this version; then the table is empty. A damaged line is passed over.
    bool Read(const std::filesystem::path& file, std::string& error);
    bool Parse(std::string_view text, std::string& error);
    // The map of that name, any case; null when the file does not have it.
    const MapInfo* Find(std::string_view name) const;
    size_t Size() const { return m_maps.size(); }

private:
    std::vector<MapInfo> m_maps;
    std::unordered_map<std::string, size_t> m_byKey;  // lower-case name: position in m_maps
};
