// What kivo-maplist made, kept beside the list, and whether the list still follows the installed maps.
#include "maker/list_record.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <string_view>
#include <system_error>
#include <utility>

#include "common/map_list_contract.h"
#include "files/file.h"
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
    File file = File::OpenForReading(path, ec);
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

std::string Stamp(int64_t time, const std::string& name)
{
    return (time == kNotThere ? std::string("-") : std::to_string(time)) + " " + name;
}

// The record as it stands: its list line, its folders' lines, and where the sources' lines begin.
struct Record {
    std::string text;
    std::string listLine;
    std::vector<std::string> folders;  // "TIME NAME"
    size_t sourcesAt = 0;
};

// False when there is no record of this form.
bool ReadRecord(const fs::path& game, Record& record)
{
    if (!ReadWhole(game / kMapListRecordFile, record.text))
        return false;
    const std::string& text = record.text;
    size_t at = text.find('\n');
    if (at == std::string::npos || text.compare(0, at, kRecordHeader) != 0)
        return false;
    const size_t list = text.find('\n', at + 1);
    if (list == std::string::npos)
        return false;
    record.listLine = text.substr(at + 1, list - at - 1);
    at = list + 1;
    constexpr std::string_view kFolder = "folder ";
    for (size_t end; text.compare(at, kFolder.size(), kFolder) == 0 && (end = text.find('\n', at)) != std::string::npos;
         at = end + 1)
        record.folders.push_back(text.substr(at + kFolder.size(), end - at - kFolder.size()));
    record.sourcesAt = at;
    return true;
}

// Whether every folder of the record still has the time it had: then no archive,
// .pk3dir or loose map came or went (each changes the time of the folder it is in).
// A folder changed shortly before the record was written may have changed again
// within the same tick of its time (a second on Windows): it does not count as unchanged.
bool FoldersUnchanged(const fs::path& game, const Record& record)
{
    const int64_t made = WriteTime(game / kMapListRecordFile);
    const int64_t margin = std::chrono::duration_cast<fs::file_time_type::duration>(std::chrono::seconds(2)).count();
    for (const std::string& line : record.folders) {
        const size_t blank = line.find(' ');
        if (blank == std::string::npos)
            return false;
        if (line.compare(0, 2, "- ") != 0 && made - std::strtoll(line.c_str(), nullptr, 10) < margin)
            return false;
        const std::string name = line.substr(blank + 1);
        if (Stamp(WriteTime(game / fs::u8path(name)), name) != line)
            return false;
    }
    return !record.folders.empty();
}

// The data folders of the game folder and of each per-user folder of the game, there or not.
std::vector<std::pair<fs::path, std::string>> DataFolders(const fs::path& game)
{
    std::vector<std::pair<fs::path, std::string>> folders;
    for (const char* data : {"baseq3", "defrag"})
        folders.emplace_back(game / data, data);
    for (const fs::path& home : HomeGameFolders()) {
        for (const char* data : {"baseq3", "defrag"})
            folders.emplace_back(home / data, (home / data).generic_u8string());
    }
    return folders;
}

}  // namespace

GameSources FindGameSources(const fs::path& game, MapCollector& maps)
{
    GameSources found;
    for (const auto& [folder, name] : DataFolders(game))
        found.folders.push_back(Stamp(WriteTime(folder), name));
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
                found.stamps.push_back(Stamp(time, name));
                if (!found.sources[s].archive)
                    found.folders.push_back(found.stamps.back());
            }
        }
    }
    return found;
}

std::vector<std::string> MapListRecord(const std::string& list, const GameSources& found)
{
    std::vector<std::string> lines = {kRecordHeader, ListLine(list)};
    for (const std::string& folder : found.folders)
        lines.push_back("folder " + folder);
    lines.insert(lines.end(), found.stamps.begin(), found.stamps.end());
    return lines;
}

MapListState CheckMapList(const fs::path& game)
{
    Record record;
    const bool recorded = ReadRecord(game, record);
    // The usual case costs a look at a few folders.
    if (recorded && FoldersUnchanged(game, record))
        return MapListState::kUpToDate;
    if (recorded) {
        // A folder changed (a game's own file may be new there too): each archive is compared.
        std::ostream unheard(nullptr);  // what could not be read is kivo-maplist's to report
        MapCollector maps(unheard);
        const GameSources found = FindGameSources(game, maps);
        if (record.text.compare(record.sourcesAt, std::string::npos, MapListText(found.stamps)) == 0)
            return MapListState::kUpToDate;
        std::string list;
        if (ReadWhole(game / kMapListFile, list) && ListLine(list) == record.listLine)
            return MapListState::kMadeOutOfDate;
    }
    // Made or edited by hand: out of date when a data folder or its maps/ folder is newer,
    // as an archive or loose map installed after it makes them.
    const int64_t listTime = WriteTime(game / kMapListFile);
    for (const auto& [folder, name] : DataFolders(game)) {
        for (const fs::path& where : {folder, folder / "maps"}) {
            const int64_t time = WriteTime(where);
            if (time != kNotThere && time > listTime)
                return MapListState::kOwnOutOfDate;
        }
    }
    return MapListState::kUpToDate;
}

bool MapListMadeByMaker(const fs::path& game)
{
    Record record;
    std::string list;
    return ReadRecord(game, record) && ReadWhole(game / kMapListFile, list) && ListLine(list) == record.listLine;
}
