// What kivo-maplist made, kept beside the list, and whether the list still follows the installed maps.
#include "maker/list_record.h"

#include <cstdio>
#include <limits>
#include <ostream>
#include <system_error>

#include "common/map_list_contract.h"
#include "maker/map_list.h"
#include "maker/system.h"

namespace fs = std::filesystem;

namespace {

constexpr const char kRecordHeader[] = "kivo-maplist record 1";
constexpr int64_t kNotThere = std::numeric_limits<int64_t>::min();

// The whole of a regular file; false when it cannot be read.
bool ReadWhole(const fs::path& path, std::string& bytes)
{
    std::error_code ec;
    SystemFile file = SystemFile::OpenForReading(path, ec);
    if (!file.IsOpen())
        return false;
    bytes.resize(file.Size());
    return file.ReadAt(0, bytes.data(), bytes.size());
}

// "list SIZE HASH": the list's length and its 64-bit FNV-1a hash, enough to tell
// an edit from the bytes kivo-maplist wrote.
std::string ListLine(const std::string& list)
{
    uint64_t hash = 14695981039346656037ull;
    for (const char c : list)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return "list " + std::to_string(list.size()) + " " + hex;
}

int64_t WriteTime(const fs::path& path)
{
    std::error_code ec;
    const fs::file_time_type time = fs::last_write_time(path, ec);
    return ec ? kNotThere : static_cast<int64_t>(time.time_since_epoch().count());
}

// The record as it stands: its list line and where the sources' lines begin; false
// when there is no record of this form.
bool ReadRecord(const fs::path& game, std::string& record, std::string& listLine, size_t& sourcesAt)
{
    if (!ReadWhole(game / kMapListRecordFile, record))
        return false;
    const size_t header = record.find('\n');
    if (header == std::string::npos || record.compare(0, header, kRecordHeader) != 0)
        return false;
    const size_t list = record.find('\n', header + 1);
    if (list == std::string::npos)
        return false;
    listLine = record.substr(header + 1, list - header - 1);
    sourcesAt = list + 1;
    return true;
}

}  // namespace

GameSources FindGameSources(const fs::path& game, MapCollector& maps)
{
    GameSources found;
    const std::vector<fs::path> folders = GameFolders(game);
    for (size_t i = 0; i < folders.size(); ++i) {
        for (const char* data : {"baseq3", "defrag"}) {
            const fs::path dataFolder = folders[i] / data;
            const size_t first = found.sources.size();
            maps.FindSources(dataFolder, found.sources);
            for (size_t s = first; s < found.sources.size(); ++s) {
                const fs::path& path = found.sources[s].path;
                // Named from the game folder, so that any spelling of its path gives the same record.
                const std::string name =
                    i == 0 ? (fs::path(data) / path.lexically_relative(dataFolder)).generic_u8string()
                           : path.generic_u8string();
                const int64_t time = WriteTime(path);
                found.times.push_back(time);
                found.stamps.push_back((time == kNotThere ? std::string("-") : std::to_string(time)) + " " + name);
            }
        }
    }
    return found;
}

std::vector<std::string> MapListRecord(const std::string& list, const GameSources& found)
{
    std::vector<std::string> lines = {kRecordHeader, ListLine(list)};
    lines.insert(lines.end(), found.stamps.begin(), found.stamps.end());
    return lines;
}

MapListState CheckMapList(const fs::path& game)
{
    std::ostream unheard(nullptr);  // what could not be read is kivo-maplist's to report
    MapCollector maps(unheard);
    const GameSources found = FindGameSources(game, maps);

    std::string record;
    std::string listLine;
    size_t sourcesAt = 0;
    const bool recorded = ReadRecord(game, record, listLine, sourcesAt);
    if (recorded && record.compare(sourcesAt, std::string::npos, MapListText(found.stamps)) == 0)
        return MapListState::kUpToDate;
    std::string list;
    if (recorded && ReadWhole(game / kMapListFile, list) && ListLine(list) == listLine)
        return MapListState::kMadeOutOfDate;
    // Made or edited by hand: out of date only when something it could list is newer.
    const int64_t listTime = WriteTime(game / kMapListFile);
    for (const int64_t time : found.times) {
        if (time != kNotThere && time > listTime)
            return MapListState::kOwnOutOfDate;
    }
    return MapListState::kUpToDate;
}

bool MapListMadeByMaker(const fs::path& game)
{
    std::string record;
    std::string listLine;
    size_t sourcesAt = 0;
    std::string list;
    return ReadRecord(game, record, listLine, sourcesAt) && ReadWhole(game / kMapListFile, list) &&
           ListLine(list) == listLine;
}

fs::path WorkingFolder()
{
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    return ec ? fs::path(".") : LongPathForm(here);
}
