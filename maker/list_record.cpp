// What kivo-maplist made, kept beside the list, and whether the list still follows the installed maps.
#include "maker/list_record.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <set>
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

// What an archive's line says of it, "WRITTEN:CAME:SIZE:ID", which tells a file
// grown, written over in place or replaced by another from the one that was read;
// "-" when not there (then `file` is left as it was). Written into `out`; its length.
constexpr size_t kTokenRoom = 96;
size_t ArchiveToken(const fs::path& path, FileIdentity& file, char (&out)[kTokenRoom])
{
    if (!IdentifyFile(path, file)) {
        out[0] = '-';
        return 1;
    }
    char* at = out;
    char* const end = out + kTokenRoom;
    at = std::to_chars(at, end, file.written).ptr;
    *at++ = ':';
    at = std::to_chars(at, end, file.came).ptr;
    *at++ = ':';
    at = std::to_chars(at, end, file.size).ptr;
    *at++ = ':';
    at = std::to_chars(at, end, file.id).ptr;
    return static_cast<size_t>(at - out);
}

// The record as it stands: its list lines, its folders' lines, and where the sources' lines begin.
struct Record {
    std::string text;
    std::string listLine;
    std::string previousLine;          // the list it replaced, while that may still be in its place
    std::vector<std::string> folders;  // "TIME NAME"
    int leftOutCount = 0;
    std::vector<LeftOutMap> leftOut;
    size_t sourcesAt = 0;
};

// The record's lines of the names a list leaves out, between its folders and its sources:
// "left COUNT", then "left-map NAME<tab>WHY" for the first few (no name holds a control character).
constexpr std::string_view kLeftOutLine = "left ";
constexpr std::string_view kLeftOutMapLine = "left-map ";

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
    constexpr std::string_view kPrevious = "previous ";
    const size_t previous = text.find('\n', at);
    if (text.compare(at, kPrevious.size(), kPrevious) == 0 && previous != std::string::npos) {
        record.previousLine = "list " + text.substr(at + kPrevious.size(), previous - at - kPrevious.size());
        at = previous + 1;
    }
    constexpr std::string_view kFolder = "folder ";
    for (size_t end; text.compare(at, kFolder.size(), kFolder) == 0 && (end = text.find('\n', at)) != std::string::npos;
         at = end + 1)
        record.folders.push_back(text.substr(at + kFolder.size(), end - at - kFolder.size()));
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string_view line = std::string_view(text).substr(at, end - at);
        if (line.compare(0, kLeftOutLine.size(), kLeftOutLine) == 0) {
            record.leftOutCount = std::atoi(std::string(line.substr(kLeftOutLine.size())).c_str());
        } else if (line.compare(0, kLeftOutMapLine.size(), kLeftOutMapLine) == 0) {
            const std::string_view map = line.substr(kLeftOutMapLine.size());
            const size_t tab = std::min(map.find('\t'), map.size());
            record.leftOut.push_back(
                {std::string(map.substr(0, tab)), std::string(map.substr(std::min(tab + 1, map.size())))});
        } else {
            break;
        }
    }
    record.sourcesAt = at;
    return true;
}

// Whether every folder still has the time it had `since`: then no archive, .pk3dir
// or loose map came or went (each changes the time of the folder it is in).
// A folder changed shortly before may have changed again within the same tick of
// its time (a second on Windows): it does not count as unchanged.
bool FoldersUnchanged(const fs::path& game, const std::vector<std::string>& folders, int64_t since)
{
    const int64_t margin = std::chrono::duration_cast<fs::file_time_type::duration>(std::chrono::seconds(2)).count();
    for (const std::string& line : folders) {
        const size_t blank = line.find(' ');
        if (blank == std::string::npos)
            return false;
        if (line.compare(0, 2, "- ") != 0 && since - std::strtoll(line.c_str(), nullptr, 10) < margin)
            return false;
        const std::string name = line.substr(blank + 1);
        if (Stamp(WriteTime(game / fs::u8path(name)), name) != line)
            return false;
    }
    return !folders.empty();
}

// Whether each of the sources' lines `text` still stands as it did, and the newest
// times of the archives and map folders (in their own units), for a list made by hand.
struct Sources {
    bool same = true;
    bool unread = false;  // an archive kivo-maplist could not read is as it was
    int64_t archiveWritten = kNotThere;
    int64_t archiveCame = kNotThere;
    int64_t folderWritten = kNotThere;
};
Sources SourcesNow(const fs::path& game, std::string_view text)
{
    Sources now;
    char token[kTokenRoom];
    for (size_t at = 0, end; at < text.size() && (end = text.find('\n', at)) != std::string_view::npos; at = end + 1) {
        const std::string_view line = text.substr(at, end - at);
        const size_t blank = line.find(' ');
        if (blank == std::string_view::npos) {
            now.same = false;
            continue;
        }
        // "?" marks an archive that could not be read.
        const bool unread = line[0] == '?';
        const std::string_view stamp = line.substr(unread ? 1 : 0, blank - (unread ? 1 : 0));
        const std::string_view name = line.substr(blank + 1);
        const fs::path path = game / fs::u8path(name.begin(), name.end());
        size_t length;
        if (line.find(':') < blank) {
            FileIdentity file{kNotThere, kNotThere};
            length = ArchiveToken(path, file, token);
            now.archiveWritten = std::max(now.archiveWritten, file.written);
            now.archiveCame = std::max(now.archiveCame, file.came);
        } else {
            const int64_t time = WriteTime(path);
            length =
                time == kNotThere ? 1 : static_cast<size_t>(std::to_chars(token, token + kTokenRoom, time).ptr - token);
            if (time == kNotThere)
                token[0] = '-';
            now.folderWritten = std::max(now.folderWritten, time);
        }
        now.same = now.same && stamp == std::string_view(token, length);
        now.unread = now.unread || unread;
    }
    return now;
}

// An archive the record marks as unread keeps its mark while it is as it was.
void KeepUnreadMarks(const Record& record, std::vector<std::string>& stamps)
{
    std::set<std::string_view> unread;
    const std::string_view text = record.text;
    for (size_t at = text.find("\n?"); at != std::string_view::npos; at = text.find("\n?", at + 1)) {
        const size_t end = text.find('\n', at + 1);
        if (end != std::string_view::npos)
            unread.insert(text.substr(at + 2, end - at - 2));
    }
    for (std::string& line : stamps) {
        if (!unread.empty() && unread.count(line) != 0)
            line.insert(0, 1, '?');
    }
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
                // The game searches defrag/ before baseq3/, the per-user folder before the
                // game folder, and in one folder the archive sorted last first.
                found.sources[s].name = name;
                found.sources[s].rank = (uint64_t{data[0] == 'd'} << 48) | (uint64_t{i} << 32) | s;
                if (found.sources[s].archive) {
                    FileIdentity file;
                    char token[kTokenRoom];
                    found.stamps.push_back(std::string(token, ArchiveToken(path, file, token)) + " " + name);
                } else {
                    found.stamps.push_back(Stamp(WriteTime(path), name));
                    found.folders.push_back(found.stamps.back());
                }
            }
        }
    }
    return found;
}

std::vector<std::string> MapListRecord(const std::string& list, const GameSources& found, const std::string& previous)
{
    std::vector<std::string> lines = {kRecordHeader, ListLine(list)};
    if (!previous.empty())
        lines.push_back("previous " + previous.substr(std::string_view("list ").size()));
    for (const std::string& folder : found.folders)
        lines.push_back("folder " + folder);
    if (found.leftOutCount > 0)
        lines.push_back(std::string(kLeftOutLine) + std::to_string(found.leftOutCount));
    for (const LeftOutMap& map : found.leftOut)
        lines.push_back(std::string(kLeftOutMapLine) + map.name + "\t" + map.why);
    lines.insert(lines.end(), found.stamps.begin(), found.stamps.end());
    return lines;
}

MapListState CheckMapList(const fs::path& game, MapListCheck* kept)
{
    MapListCheck alone;
    MapListCheck& seen = kept != nullptr ? *kept : alone;
    Record record;
    const bool recorded = ReadRecord(game, record);
    if (!recorded)
        record = Record();
    if (seen.record != record.text || seen.folders.empty()) {
        // A new record: its folders and sources as kivo-maplist found them.
        seen.record = record.text;
        seen.folders = record.folders;
        seen.sources = record.text.substr(std::min(record.sourcesAt, record.text.size()));
        seen.foundAt = WriteTime(game / kMapListRecordFile);
    }
    if (!FoldersUnchanged(game, seen.folders, seen.foundAt)) {
        // An archive or map folder may have come or gone (or only a game's own file):
        // the folders are listed, and what they hold now is kept for the next check.
        const int64_t before = static_cast<int64_t>(fs::file_time_type::clock::now().time_since_epoch().count());
        std::ostream unheard(nullptr);  // what could not be read is kivo-maplist's to report
        MapCollector maps(unheard);
        GameSources found = FindGameSources(game, maps);
        KeepUnreadMarks(record, found.stamps);
        seen.folders = std::move(found.folders);
        seen.sources = MapListText(found.stamps);
        seen.foundAt = before;
        ++seen.findings;
    }
    // Each archive is looked at: one still being copied, or written over in place,
    // leaves its folder's time as it was.
    const Sources now = SourcesNow(game, seen.sources);
    const bool same =
        recorded && now.same && record.text.compare(record.sourcesAt, std::string::npos, seen.sources) == 0;
    if (recorded && !MapListReadOnly(game)) {
        // Until kivo-maplist has put its new list in place the old one may still be there:
        // then it is behind whatever the record says.
        std::string list;
        if (!record.previousLine.empty() && ReadWhole(game / kMapListFile, list) &&
            ListLine(list) == record.previousLine)
            return MapListState::kMadeOutOfDate;
        if (same)
            return now.unread ? MapListState::kMadeUnread : MapListState::kUpToDate;
        if (ReadWhole(game / kMapListFile, list) && ListLine(list) == record.listLine)
            return MapListState::kMadeOutOfDate;
    }
    if (same)
        return MapListState::kUpToDate;
    // Made or edited by hand: out of date when an archive or map folder came after it
    // was last written or touched. A game's own files (its configuration, its log,
    // demos) do not count.
    FileIdentity listFile;
    if (!IdentifyFile(game / kMapListFile, listFile))
        return MapListState::kUpToDate;
    if ((now.archiveWritten != kNotThere && now.archiveWritten > listFile.written) ||
        (now.archiveCame != kNotThere && now.archiveCame > listFile.came))
        return MapListState::kOwnOutOfDate;
    const int64_t listTime = WriteTime(game / kMapListFile);
    if (now.folderWritten != kNotThere && now.folderWritten > listTime)
        return MapListState::kOwnOutOfDate;
    return MapListState::kUpToDate;
}

int RecordedLeftOut(const fs::path& game, std::vector<LeftOutMap>& first)
{
    Record record;
    if (!ReadRecord(game, record))
        return 0;
    first = std::move(record.leftOut);
    return record.leftOutCount;
}

std::string MadeListLine(const fs::path& game)
{
    Record record;
    std::string list;
    if (MapListReadOnly(game) || !ReadRecord(game, record) || !ReadWhole(game / kMapListFile, list))
        return {};
    const std::string line = ListLine(list);
    return line == record.listLine || line == record.previousLine ? line : std::string();
}

bool MapListMadeByMaker(const fs::path& game) { return !MadeListLine(game).empty(); }

bool MapListReadOnly(const fs::path& game)
{
    std::error_code ec;
    const fs::perms perms = fs::status(game / kMapListFile, ec).permissions();
    constexpr fs::perms kWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    return !ec && fs::exists(game / kMapListFile, ec) && (perms & kWrite) == fs::perms::none;
}
