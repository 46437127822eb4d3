#include "maker/map_scan.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "maker/zip_directory.h"

namespace fs = std::filesystem;

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lowered(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), Lower);
    return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// Control characters shown as '?', so that a report line stays one line.
std::string Printable(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    }
    return out;
}

std::vector<fs::directory_entry> SortedEntries(const fs::path& folder, std::error_code& ec)
{
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path().native() < b.path().native(); });
    return entries;
}

}  // namespace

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
    if (entry.find('\\') != std::string_view::npos || entry.find(':') != std::string_view::npos ||
        entry == ".." || entry.rfind("../", 0) == 0 || entry.find("/../") != std::string_view::npos ||
        (entry.size() >= 3 && entry.substr(entry.size() - 3) == "/..")) {
        problem = "name that leaves its folder";
        return false;
    }
    constexpr std::string_view kFolder = "maps/";
    constexpr std::string_view kExtension = ".bsp";
    if (entry.size() <= kFolder.size() + kExtension.size() || !EqualsIgnoringCase(entry.substr(0, kFolder.size()), kFolder) ||
        !EqualsIgnoringCase(entry.substr(entry.size() - kExtension.size()), kExtension))
        return false;
    const std::string_view base = entry.substr(kFolder.size(), entry.size() - kFolder.size() - kExtension.size());
    if (base.find('/') != std::string_view::npos)
        return false;  // in a subfolder of maps/: the game does not list it
    if (std::any_of(base.begin(), base.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
        problem = "name with a control character";
        return false;
    }
    name = base;
    return true;
}

void MapCollector::AddEntry(std::string_view entry, const std::string& where, std::ostream& problems)
{
    std::string name;
    std::string problem;
    if (MapNameOfEntry(entry, name, problem))
        m_maps.emplace(Lowered(name), name);
    else if (!problem.empty())
        problems << "kivo-maplist: " << where << ": skipping entry \"" << Printable(entry) << "\": " << problem << "\n";
}

void MapCollector::ReadArchive(const fs::path& archive, std::ostream& problems)
{
    std::vector<std::string>& names = m_names;
    names.clear();
    std::string error;
    FileSource source(archive);
    const bool read = source.IsOpen() &&
                      ReadZipDirectory(source, [&](std::string_view name) { names.emplace_back(name); }, error);
    if (!read) {
        ++archivesSkipped;
        problems << "kivo-maplist: skipping " << archive.string() << ": " << (error.empty() ? "cannot open it" : error)
                 << "\n";
        return;
    }
    ++archivesRead;
    for (const std::string& name : names)
        AddEntry(name, archive.string(), problems);
}

void MapCollector::ScanDataFolder(const fs::path& folder, std::ostream& problems)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return;
    const std::vector<fs::directory_entry> entries = SortedEntries(folder, ec);
    if (ec)
        problems << "kivo-maplist: cannot list " << folder.string() << ": " << ec.message() << "\n";
    for (const fs::directory_entry& entry : entries) {
        const std::string extension = Lowered(entry.path().extension().string());
        const bool isFolder = entry.is_directory(ec);
        if (extension == ".pk3" && isFolder) {
            ++archivesSkipped;
            problems << "kivo-maplist: skipping " << entry.path().string() << ": a folder, not an archive\n";
        } else if (extension == ".pk3") {
            ReadArchive(entry.path(), problems);
        } else if (isFolder && (extension == ".pk3dir" || Lowered(entry.path().filename().string()) == "maps")) {
            // A .pk3dir folder holds its maps in maps/; a loose maps/ folder is one itself.
            const fs::path maps = extension == ".pk3dir" ? entry.path() / "maps" : entry.path();
            std::error_code listError;
            for (const fs::directory_entry& file : SortedEntries(maps, listError)) {
                if (file.is_regular_file(listError))
                    AddEntry("maps/" + file.path().filename().string(), entry.path().string(), problems);
            }
        }
    }
}

std::vector<std::string> MapCollector::List() const
{
    std::vector<std::string> lines;
    lines.reserve(m_maps.size());
    for (const auto& [key, name] : m_maps)
        lines.push_back("maps/" + name + ".bsp");
    return lines;
}

std::vector<fs::path> GameFolders()
{
    std::vector<fs::path> folders = {fs::current_path()};
    for (const fs::path& home : HomeGameFolders()) {
        std::error_code ec;
        const bool seen = std::any_of(folders.begin(), folders.end(),
                                      [&](const fs::path& f) { return fs::equivalent(f, home, ec); });
        if (!seen && fs::is_directory(home, ec))
            folders.push_back(home);
    }
    return folders;
}

bool WriteMapList(const fs::path& target, const std::vector<std::string>& lines, std::string& error)
{
    const fs::path temporary = target.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        for (const std::string& line : lines)
            out << line << '\n';
        out.flush();
        if (!out) {
            error = "cannot write " + temporary.string();
            out.close();
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temporary, target, ec);
    if (ec) {
        error = "cannot replace " + target.string() + ": " + ec.message();
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}
