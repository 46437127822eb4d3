// kivo-maplist: finding the maps in the game folder's archives and folders.
#include "maker/map_scan.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <system_error>

#include "common/map_list_contract.h"
#include "maker/ascii_case.h"
#include "maker/system.h"
#include "maker/zip_entry.h"

namespace fs = std::filesystem;

namespace {

// How much of an archive's end is read at once.
constexpr size_t kTailRead = 8 * 1024;

// A name of a loose file as the game looks it up: in any case on Windows, as spelled elsewhere.
bool SameLooseName(std::string_view a, std::string_view b)
{
    return LooseFileNamesIgnoreCase() ? EqualsIgnoringCase(a, b) : a == b;
}

// The cast matters where char is signed: a byte above 0x7F would be negative there, and so count
// as below 0x20.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// Control characters shown as '?', so that a report line stays one line.
std::string Printable(std::string_view text)
{
    std::string out(text);
    std::replace_if(out.begin(), out.end(), IsControl, '?');
    return out;
}

// The iterator gives entries in no set order; sorting by path makes each run meet them in the same
// order, which decides whose spelling of a map name is kept. When listing fails midway the result
// is incomplete, so check `ec` before using it.
std::vector<fs::directory_entry> SortedEntries(const fs::path& folder, std::error_code& ec)
{
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path().native() < b.path().native(); });
    return entries;
}

// Why a folder could not be listed, with a link to nothing called so.
std::string FolderProblem(const fs::path& folder, const std::error_code& ec)
{
    std::error_code ignored;
    // symlink_status looks at the link itself and exists at its target; only a dangling link
    // passes both tests. The system's message alone would say that a name visible in the folder
    // does not exist.
    if (fs::is_symlink(fs::symlink_status(folder, ignored)) && !fs::exists(folder, ignored))
        return "a link to something that does not exist";
    return ec.message();
}

// What a name that looks like an archive is instead.
std::string NotAnArchive(fs::file_type type, const std::error_code& ec)
{
    switch (type) {
    case fs::file_type::directory:
        return "a folder, not an archive";
    case fs::file_type::fifo:
        return "a FIFO, not an archive";
    case fs::file_type::socket:
        return "a socket, not an archive";
    case fs::file_type::block:
    case fs::file_type::character:
        return "a device, not an archive";
    // The name came from a folder listing, so a target that is not found means a dangling link.
    case fs::file_type::not_found:
        return "a link to something that does not exist";
    default:
        // A type that could not be determined comes with an error in `ec`, which says more than
        // the fixed text.
        return ec ? ec.message() : "not a regular file";
    }
}

}  // namespace

// `name` is set only on success. The tests for unsafe names come before the test for a map, so an
// entry such as "/readme.txt" is reported too, while "scripts/a.txt" returns false with `problem`
// empty and passes silently.
bool MapNameOfEntry(std::string_view entry, std::string& name, std::string& problem)
{
    problem.clear();
    if (entry.find('\0') != std::string_view::npos) {
        problem = "name with a zero byte";
        return false;
    }
    if (!entry.empty() && entry.front() == '/') {
        problem = "absolute name";
        return false;
    }
    // ".." is refused only as a whole path component: at the start, in the middle or at the end.
    // "maps/a..b.bsp" gets past this test.
    if (entry.find('\\') != std::string_view::npos || entry.find(':') != std::string_view::npos ||
        entry == ".." || entry.rfind("../", 0) == 0 || entry.find("/../") != std::string_view::npos ||
        (entry.size() >= 3 && entry.substr(entry.size() - 3) == "/..")) {
        problem = "name that leaves its folder";
        return false;
    }
    constexpr std::string_view kFolder = "maps/";
    constexpr std::string_view kExtension = ".bsp";
    // "maps/" and ".bsp" take 9 bytes, so an entry needs at least 10: "maps/.bsp" has no name and
    // is no map. The size test also keeps the substr calls below in range.
    if (entry.size() <= kFolder.size() + kExtension.size() || !EqualsIgnoringCase(entry.substr(0, kFolder.size()), kFolder) ||
        !EqualsIgnoringCase(entry.substr(entry.size() - kExtension.size()), kExtension))
        return false;
    const std::string_view base = entry.substr(kFolder.size(), entry.size() - kFolder.size() - kExtension.size());
    if (base.find('/') != std::string_view::npos)
        return false;  // in a subfolder of maps/: the game does not list it
    // The list holds one map a line, so a line feed inside a name would break it in two.
    if (std::any_of(base.begin(), base.end(), IsControl)) {
        problem = "name with a control character";
        return false;
    }
    // The game reads its command line as signed characters and takes a byte above
    // 0x7f for a blank: "+map \xc3\xa9t\xc3\xa9" would ask for maps/t.bsp.
    if (std::any_of(base.begin(), base.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7f; })) {
        problem = "name with a byte above 0x7f (not plain ASCII), which the game reads as a blank";
        return false;
    }
    // The game's console splits its command line into commands at '+' and '"',
    // runs what follows ';' as a command of its own and splits arguments at blanks.
    static const struct {
        char c;
        const char* what;
    } kSplitters[] = {{' ', "a blank"}, {';', "a semicolon"}, {'"', "a quotation mark"}, {'+', "a plus sign"}};
    for (const auto& s : kSplitters) {
        if (base.find(s.c) != std::string_view::npos) {
            problem = std::string("name with ") + s.what + ", where the game's console would split it";
            return false;
        }
    }
    // The whole path counts, not just the name: with 9 bytes for "maps/" and ".bsp", a name may
    // have up to 54 bytes. One of 55 makes a path of 64 and is refused.
    if (entry.size() > kMaxMapPath) {
        problem = "name longer than the game's limit of " + std::to_string(kMaxMapPath) + " bytes for maps/NAME.bsp";
        return false;
    }
    // Kivo cuts these from the whole line: "maps/run.bsp_v2.bsp" would be shown,
    // and asked of the game, as "run_v2".
    for (const char* removal : kMapListRemovals) {
        if (base.find(removal) != std::string_view::npos) {
            problem = std::string("name with \"") + removal + "\" inside, which Kivo cuts from the list's lines";
            return false;
        }
    }
    name = base;
    return true;
}

bool MapNameOfArchiveEntry(const ArchiveEntry& entry, std::string& name, std::string& problem)
{
    std::string path(entry.name);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (!MapNameOfEntry(path, name, problem))
        return false;
    if (entry.method != 0 && entry.method != 8) {
        problem = "compressed with method " + ZipMethodName(entry.method) +
                  ", which the game cannot unpack: only stored or deflated maps load";
        return false;
    }
    return true;
}

void MapCollector::Add(bool isMap, const std::string& name, const std::string& problem, std::string_view entry,
                       const fs::path& where)
{
    if (isMap) {
        // emplace leaves an existing key alone, so the first spelling wins: after "q3dm1", a later
        // "Q3DM1" changes nothing.
        m_maps.emplace(Lowered(name), name);
    } else if (!problem.empty()) {
        // This counts entries, not distinct names: the same bad name in two archives adds two.
        ++namesLeftOut;
        m_problems << "kivo-maplist: " << where.string() << ": leaving out \"" << Printable(entry) << "\": " << problem
                   << "\n";
    }
}

void MapCollector::SkipFolder(const fs::path& folder, const std::string& reason)
{
    ++foldersSkipped;
    m_problems << "kivo-maplist: skipping folder " << folder.string() << ": " << reason << "\n";
}

void MapCollector::FindSources(const fs::path& dataFolder, std::vector<MapSource>& sources)
{
    std::error_code ec;
    // symlink_status does not follow links, so a data folder that is a dangling link is not taken
    // for absent; listing it fails below and is reported.
    if (fs::symlink_status(dataFolder, ec).type() == fs::file_type::not_found)
        return;
    const std::vector<fs::directory_entry> entries = SortedEntries(dataFolder, ec);
    if (ec) {
        SkipFolder(dataFolder, FolderProblem(dataFolder, ec));
        return;
    }
    for (const fs::directory_entry& entry : entries) {
        const std::string extension = Lowered(entry.path().extension().string());
        if (extension == ".pk3") {
            // Only a regular file is opened: a FIFO or a device could block or answer forever.
            if (entry.is_regular_file(ec)) {
                sources.push_back({entry.path(), true});
            } else {
                // A name refused here never enters `sources`, so Read cannot count it a second
                // time.
                ++archivesSkipped;
                const fs::file_type type = entry.status(ec).type();
                m_problems << "kivo-maplist: skipping " << entry.path().string() << ": " << NotAnArchive(type, ec) << "\n";
            }
        } else if (extension == ".pk3dir" && entry.is_directory(ec)) {
            // The maps folder is queued without checking that it exists; ReadMapFolder accepts a
            // missing one.
            sources.push_back({entry.path() / "maps", false});
        } else if (SameLooseName(entry.path().filename().string(), "maps") && entry.is_directory(ec)) {
            sources.push_back({entry.path(), false});
        }
    }
}

void MapCollector::ReadMapFolder(const fs::path& folder)
{
    std::error_code ec;
    const std::vector<fs::directory_entry> files = SortedEntries(folder, ec);
    if (ec == std::errc::no_such_file_or_directory)
        return;  // a .pk3dir without maps
    if (ec) {
        SkipFolder(folder, FolderProblem(folder, ec));
        return;
    }
    constexpr std::string_view kExtension = ".bsp";
    for (const fs::directory_entry& file : files) {
        const std::string name = file.path().filename().string();
        // The extension follows the system's rule for loose files: where case counts, "a.BSP" is
        // passed over here, though the same name inside an archive is taken. The size test drops a
        // file called just ".bsp".
        if (name.size() > kExtension.size() && SameLooseName(name.substr(name.size() - kExtension.size()), kExtension) &&
            file.is_regular_file(ec)) {
            // The prefix is always "maps/", however the folder itself is spelled, so loose files
            // meet the same checks and length limit as archive entries.
            const std::string entry = "maps/" + name;
            std::string mapName;
            std::string problem;
            const bool isMap = MapNameOfEntry(entry, mapName, problem);
            Add(isMap, mapName, problem, entry, folder);
        }
    }
}

void MapCollector::Read(const MapSource& source)
{
    if (!source.archive) {
        ReadMapFolder(source.path);
        return;
    }
    std::error_code ec;
    FileSource opened(source.path, ec);
    std::string error;
    std::vector<ArchiveEntry> wanted;
    std::vector<std::string> wantedNames;
    // One read for most of what a small archive's scan needs: a system call a read costs more than the bytes.
    std::optional<TailCachedSource> cached;
    if (opened.IsOpen())
        cached.emplace(opened, kTailRead);
    if (!opened.IsOpen() ||
        !ReadZipDirectory(
            *cached,
            [&](const ArchiveEntry& entry) {
                std::string name;
                std::string problem;
                const bool isMap = MapNameOfArchiveEntry(entry, name, problem);
                Add(isMap, name, problem, entry.name, source.path);
                if (info != nullptr && !isMap && MapInfoFinder::Wanted(entry.name)) {
                    wanted.push_back(entry);
                    wantedNames.emplace_back(entry.name);
                }
            },
            error)) {
        if (!opened.IsOpen())
            error = ec.message();
        ++archivesSkipped;
        m_problems << "kivo-maplist: skipping " << source.path.string() << ": " << error << "\n";
        return;
    }
    ++archivesRead;
    if (!wanted.empty()) {
        // The directory's bytes are gone: the names are the copies kept.
        for (size_t i = 0; i < wanted.size(); ++i)
            wanted[i].name = wantedNames[i];
        info->TakeArchive(*cached, source, wanted);
    }
}

// The map is ordered by lower-case name, which gives the sorting. Folder and extension are written
// in lower case whatever the source had: "Maps/Q3DM1.BSP" becomes "maps/Q3DM1.bsp".
std::vector<std::string> MapCollector::List() const
{
    std::vector<std::string> lines;
    lines.reserve(m_maps.size());
    for (const auto& [key, name] : m_maps)
        lines.push_back("maps/" + name + ".bsp");
    return lines;
}

std::vector<fs::path> GameFolders(const fs::path& game)
{
    std::vector<fs::path> folders = {game};
    for (const fs::path& home : HomeGameFolders()) {
        std::error_code ec;
        // equivalent compares the folders themselves, not their spelling, so a per-user folder
        // that links to the game folder is not scanned twice. For a missing folder it sets `ec`
        // and returns false, and is_directory then drops it.
        const bool seen = std::any_of(folders.begin(), folders.end(),
                                      [&](const fs::path& f) { return fs::equivalent(f, home, ec); });
        if (!seen && fs::is_directory(home, ec))
            folders.push_back(home);
    }
    return folders;
}
