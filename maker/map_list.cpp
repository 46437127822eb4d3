// kivo-maplist: the map list written from the maps found.
#include "maker/map_list.h"

#include <cstdlib>
#include <system_error>

#include "common/map_list_contract.h"
#include "files/file.h"
#include "maker/list_record.h"
#include "maker/map_scan.h"
#include "maker/system.h"

namespace fs = std::filesystem;

ProgressReport::ProgressReport(Writer write, std::function<Clock::time_point()> now, Clock::duration every)
    : m_write(std::move(write)), m_now(std::move(now)), m_every(every)
{
}

void ProgressReport::Line(size_t done)
{
    // One write a line, so that a reader never meets half of one from a single writer.
    m_write(ProgressLine({static_cast<long long>(done), static_cast<long long>(m_total)}));
    m_last = m_now();
}

void ProgressReport::Start(size_t total)
{
    m_total = total;
    if (m_write)
        Line(0);
}

void ProgressReport::Step(size_t done)
{
    if (m_write && done < m_total && m_now() - m_last >= m_every)
        Line(done);
}

void ProgressReport::Finish()
{
    if (m_write)
        Line(m_total);
}

namespace {

// Removes what a kivo-maplist or Kivo that was stopped while it wrote the list,
// its record or the kept copy left in the game folder: "NAME.PID-N.tmp" of a
// process that no longer runs.
void RemoveLeftovers(const fs::path& game)
{
    std::error_code ec;
    for (fs::directory_iterator it(game, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().u8string();
        for (const char* file : {kMapListFile, kMapListRecordFile, kMapListBackupFile, kMapInfoFile}) {
            const std::string prefix = std::string(file) + ".";
            const size_t dash = name.find('-', prefix.size());
            if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
                name.compare(name.size() - 4, 4, ".tmp") != 0 || dash == std::string::npos ||
                name.find_first_not_of("0123456789", prefix.size()) != dash ||
                name.find_first_not_of("0123456789", dash + 1) != name.size() - 4)
                continue;
            const unsigned long process = std::strtoul(name.c_str() + prefix.size(), nullptr, 10);
            std::error_code ignored;
            if (process != ProcessId() && !ProcessRuns(static_cast<uint32_t>(process)))
                fs::remove(it->path(), ignored);
        }
    }
}

}  // namespace

bool HoldsGameData(const fs::path& folder)
{
    // The folder the list goes into decides: a per-user folder of the game that
    // happens to exist does not make a download folder a game folder.
    for (const char* data : {"baseq3", "defrag"}) {
        std::error_code ec;
        if (fs::symlink_status(folder / data, ec).type() != fs::file_type::not_found)
            return true;
    }
    return false;
}

std::string MapListText(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text.append(line).append(1, '\n');
    return text;
}

bool WriteMapList(const fs::path& target, const std::vector<std::string>& lines, std::string& error)
{
    std::error_code ec;
    return WriteMapList(target, lines, error, ec);
}

bool WriteMapList(const fs::path& target, const std::vector<std::string>& lines, std::string& error,
                  std::error_code& ec)
{
    Replacement replacement;
    if (!replacement.Begin(target, ec)) {
        error = "cannot make a new map list beside " + target.string() + ": " + ec.message();
        return false;
    }
    if (!replacement.Write(MapListText(lines), ec) || !replacement.Finish(ec)) {
        error = "cannot write the new map list " + replacement.Path().string() + ": " + ec.message() + " (" +
                target.string() + " is left as it was)";
        return false;
    }
    if (!replacement.Replace(ec)) {
        error = "cannot replace " + target.string() + ": " + ec.message();
        return false;
    }
    return true;
}

int MakeMapList(const fs::path& game, ProgressReport& progress, std::ostream& out, std::ostream& problems,
                bool describe)
{
    MapCollector maps(problems);
    MapInfoFinder info(problems);
    maps.info = describe ? &info : nullptr;
    if (!HoldsGameData(game)) {
        // Started in the wrong folder (a download folder, say): an empty list
        // would follow the files into the game folder and be kept there.
        problems << "kivo-maplist: found neither baseq3 nor defrag in " << game.string()
                 << ": this seems not to be the game folder; no map list written\n";
        return 1;
    }
    RemoveLeftovers(game);
    GameSources found = FindGameSources(game, maps);
    const std::vector<MapSource>& sources = found.sources;
    progress.Start(sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
        const int skipped = maps.archivesSkipped;
        maps.Read(sources[i]);
        // Marked in the record: the list stays out of date while the archive is as it was.
        if (maps.archivesSkipped != skipped)
            found.stamps[i].insert(0, 1, '?');
        progress.Step(i + 1);
    }
    progress.Finish();

    const std::vector<std::string> list = maps.List();
    out << "kivo-maplist: " << list.size() << " maps found, " << maps.archivesRead << " archives read, "
        << maps.archivesSkipped << " archives skipped, " << maps.foldersSkipped << " folders skipped, "
        << maps.namesLeftOut << " names left out\n";
    out.flush();
    const fs::path target = game / kMapListFile;
    if (list.empty() && maps.Errors() > 0) {
        // What could not be read may hold every map: an empty list would be worse than the old one.
        problems << "kivo-maplist: no map found, and " << maps.Errors()
                 << " archives or folders could not be read: " << target.string() << " is left as it was\n";
        return 1;
    }
    if (MapListReadOnly(game)) {
        problems << "kivo-maplist: " << target.string()
                 << " is marked read-only: it is kept as the player's own list and left as it was\n";
        return 1;
    }
    // Kivo takes a list that its record does not describe for one made by hand, and
    // never replaces it on its own. So the record goes first, naming the list it
    // replaces as well while that is still in its place: stopped at any point,
    // kivo-maplist leaves the old list and a record that knows it, or the new list
    // and its record. A record that cannot be written leaves the list as it was.
    const std::string text = MapListText(list);
    const std::string previous = MadeListLine(game);
    std::string error;
    std::error_code ec;
    if (!WriteMapList(game / kMapListRecordFile, MapListRecord(text, found, previous), error, ec)) {
        problems << "kivo-maplist: cannot record the new map list " << target.string() << ": " << ec.message()
                 << ", and without its record it is not written (" << error << ")\n";
        return 1;
    }
    if (!WriteMapList(target, list, error) ||
        (!previous.empty() && !WriteMapList(game / kMapListRecordFile, MapListRecord(text, found), error))) {
        problems << "kivo-maplist: " << error << "\n";
        return 1;
    }
    // What the archives say of the maps is Kivo's for its filters and pictures only:
    // without it the list serves as before, so it costs the exit status nothing.
    if (!describe)
        return maps.Errors() > 0 ? 1 : 0;
    std::vector<std::string> names;
    names.reserve(list.size());
    for (const std::string& line : list)
        names.push_back(line.substr(5, line.size() - 9));  // "maps/NAME.bsp"
    if (!WriteMapList(game / kMapInfoFile, MapInfoLines(info.Describe(names)), error))
        problems << "kivo-maplist: the maps' descriptions: " << error << "\n";
    return maps.Errors() > 0 ? 1 : 0;
}
