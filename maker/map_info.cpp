// What the archives say of each map: the .defi and arena files read, levelshots found, the maps file.
#include "maker/map_info.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "files/file.h"
#include "maker/ascii_case.h"
#include "maker/map_scan.h"
#include "maker/zip_entry.h"
#include "picture/levelshot.h"  // the bound on a levelshot's size (its constants only)

namespace {

bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }
bool EndsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The entry's name as the game looks it up: "/" for "\\", any case.
std::string EntryKey(std::string_view entry)
{
    std::string key = Lowered(entry);
    std::replace(key.begin(), key.end(), '\\', '/');
    return key;
}

constexpr std::string_view kShots = "levelshots/";
// The order is a preference: TakeArchive keeps the copy with the lower position, so a .tga wins
// over a .jpg of the same map. The loop in ShotFormat counts to four and must follow any change
// here.
constexpr std::string_view kShotFormats[] = {".tga", ".jpg", ".jpeg", ".png"};

// The position in kShotFormats of a levelshot's format; -1 for no levelshot.
int ShotFormat(std::string_view key)
{
    // Only files directly in the folder count: "levelshots/old/x.jpg" has a second slash and is
    // refused.
    if (!StartsWith(key, kShots) || key.find('/', kShots.size()) != std::string_view::npos)
        return -1;
    for (int i = 0; i < 4; ++i) {
        // Strictly longer, so that at least one character is left for the map's name:
        // "levelshots/.jpg" is no levelshot.
        if (key.size() > kShots.size() + kShotFormats[i].size() && EndsWith(key, kShotFormats[i]))
            return i;
    }
    return -1;
}

bool IsShot(std::string_view key) { return ShotFormat(key) >= 0; }
// A folder named as a levelshot ("levelshots/x.jpg/"), said and passed over.
bool IsShotFolder(std::string_view key)
{
    // The closing slash is cut off before the test, since ShotFormat refuses a key with a slash
    // after the folder.
    return key.size() > 1 && key.back() == '/' && IsShot(key.substr(0, key.size() - 1));
}

// Why Kivo could not read this levelshot out of its archive, from the directory alone;
// empty when it can. The game's own copy may still load: the record then has none.
std::string ShotEntryProblem(const ArchiveEntry& entry)
{
    // In a zip directory bit 0 of the flags marks an encrypted entry; below, method 0 is stored
    // and 8 is deflate.
    if (entry.flags & 1)
        return "encrypted";
    if (entry.method != 0 && entry.method != 8)
        return "packed by method " + ZipMethodName(entry.method);
    if (entry.size > kLevelshotMaxBytes)
        return "larger than " + std::to_string(kLevelshotMaxBytes / 1024 / 1024) + " MiB";
    return {};
}

bool IsDefi(std::string_view key) { return EndsWith(key, ".defi"); }

bool IsScript(std::string_view key)
{
    // "scripts/" is 8 characters long, so the search for a further slash starts just behind it and
    // files in subfolders are refused.
    if (!StartsWith(key, "scripts/") || key.find('/', 8) != std::string_view::npos)
        return false;
    return IsDefi(key) || EndsWith(key, ".arena") || key == "scripts/arenas.txt";
}

// The game's own tokens: words split at blanks, "quoted strings", comments skipped.
class Tokens {
public:
    // Only a view is kept, and the tokens given out are views into the same text, so the text must
    // outlive both.
    explicit Tokens(std::string_view text) : m_text(text) {}
    // The next token into `token`; false at the end, or with `problem` set when a quotation or comment is never closed.
    bool Next(std::string_view& token, std::string& problem)
    {
        for (;;) {
            // Compared as unsigned, since bytes from 0x80 up would be negative where char is
            // signed and would pass for blanks.
            while (m_at < m_text.size() && static_cast<unsigned char>(m_text[m_at]) <= ' ')
                ++m_at;
            // At the very end substr gives an empty view, so neither test matches and the loop is
            // left. A line comment stops on its line end, which the next round skips as a blank.
            if (m_text.substr(m_at, 2) == "//") {
                const size_t end = m_text.find('\n', m_at);
                m_at = end == std::string_view::npos ? m_text.size() : end;
            } else if (m_text.substr(m_at, 2) == "/*") {
                const size_t end = m_text.find("*/", m_at + 2);
                if (end == std::string_view::npos) {
                    problem = "a comment never closed";
                    return false;
                }
                m_at = end + 2;
            } else {
                break;
            }
        }
        if (m_at >= m_text.size())
            return false;
        // What is between the quotes is the token, blanks and line ends included, and it may be
        // empty. There is no escape for a quote inside.
        if (m_text[m_at] == '"') {
            const size_t end = m_text.find('"', m_at + 1);
            if (end == std::string_view::npos) {
                problem = "a quotation never closed";
                return false;
            }
            token = m_text.substr(m_at + 1, end - m_at - 1);
            m_at = end + 1;
            return true;
        }
        // A word ends only at a blank, so "a//b" is one token, and so is "{map": a brace counts as
        // one only when it stands apart.
        const size_t start = m_at;
        while (m_at < m_text.size() && static_cast<unsigned char>(m_text[m_at]) > ' ')
            ++m_at;
        token = m_text.substr(start, m_at - start);
        return true;
    }

private:
    std::string_view m_text;
    size_t m_at = 0;
};

// The text as one field of the maps file: no tab, no line end, no control character.
std::string Field(std::string_view text)
{
    // Each such character becomes one blank, so the length stays, and bytes from 0x80 up pass
    // through, which keeps UTF-8 letters whole.
    std::string out(text);
    std::replace_if(
        out.begin(), out.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, ' ');
    return out;
}

std::vector<std::string_view> SplitFields(std::string_view line)
{
    // Empty fields are kept, so n tabs give n + 1 fields: "a<tab><tab>b" gives "a", "" and "b".
    // Parse relies on this to count them.
    std::vector<std::string_view> fields;
    for (size_t start = 0;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            return fields;
        start = tab + 1;
    }
}

}  // namespace

const char* MapInfo::PhysicsText() const
{
    // Empty without a .defi, which is different from a .defi that names one physics. Parse reads
    // these same words back, so they must change together.
    if (!defi)
        return "";
    return vq3 && cpm ? "both" : cpm ? "cpm" : "vq3";
}

bool ScriptRecord::Find(std::string_view key, std::string_view& value) const
{
    // Searched from the back, so of a key given twice in one record the later value counts.
    for (auto field = fields.rbegin(); field != fields.rend(); ++field) {
        if (EqualsIgnoringCase(field->first, key)) {
            value = field->second;
            return true;
        }
    }
    return false;
}

// Each record is handed over as soon as it closes, so onRecord may have been called before a later
// fault makes this return false. The same ScriptRecord is refilled for each one: the callback must
// copy what it wants to keep.
bool ParseScriptRecords(std::string_view text, size_t fieldChars,
                        const std::function<void(const ScriptRecord&)>& onRecord, std::string& problem)
{
    problem.clear();
    Tokens tokens(text);
    std::string_view token;
    int records = 0;
    ScriptRecord record;
    while (tokens.Next(token, problem)) {
        if (token != "{") {
            // The token is cut to 32 characters and cleaned by Field, so a binary file cannot fill
            // the message or break its line.
            problem = records == 0 ? "no records: \"" + Field(token.substr(0, 32)) + "\" where \"{\" should start one"
                                   : "\"" + Field(token.substr(0, 32)) + "\" between records";
            return false;
        }
        record.fields.clear();
        bool closed = false;
        std::string_view value;
        while (tokens.Next(token, problem)) {
            if (token == "}") {
                closed = true;
                break;
            }
            // Whatever follows a key is its value, even a brace: in "{ map }" the "}" becomes the
            // value of "map", and the record then counts as never closed.
            if (!tokens.Next(value, problem))
                break;
            // A fieldChars of 0 means no limit; only values are cut, not keys.
            record.fields.emplace_back(token, fieldChars > 0 ? value.substr(0, fieldChars) : value);
        }
        if (!closed) {
            // A problem set by Next, such as an open quotation, says more and is kept.
            if (problem.empty())
                problem = "a record never closed";
            return false;
        }
        onRecord(record);
        ++records;
    }
    // Next returns false both at the end of the text and on a fault; only `problem` tells them
    // apart.
    if (!problem.empty())
        return false;
    if (records == 0) {
        problem = "no records in it";
        return false;
    }
    return true;
}

// Maps are gathered in `found` and added to `maps` only once the whole text has parsed, so a
// failure leaves `maps` as it was. On success `problem` may still hold a note on what was passed
// over.
bool ParseDefi(std::string_view text, std::vector<MapInfo>& maps, std::string& problem)
{
    // These must match the keys asked for below, or a key that is used would be reported as
    // unknown.
    static const char* const kKnown[] = {"map", "longname", "author", "style", "type", "vq3", "cpm"};
    std::vector<MapInfo> found;
    std::string unknown;
    bool nameless = false;
    const bool parsed = ParseScriptRecords(
        text.substr(0, kDefiReadBytes), kDefiFieldChars,
        [&](const ScriptRecord& record) {
            for (const auto& field : record.fields) {
                const auto known = [&field](const char* k) { return EqualsIgnoringCase(field.first, k); };
                // Only the first unknown key is remembered, so a file gives one short note however
                // many it has.
                if (unknown.empty() && std::none_of(std::begin(kKnown), std::end(kKnown), known))
                    unknown = Field(field.first);
            }
            std::string_view value;
            if (!record.Find("map", value) || value.empty()) {
                nameless = true;
                return;
            }
            MapInfo map;
            map.name = value;
            map.defi = true;
            if (record.Find("longname", value))
                map.longName = value;
            if (record.Find("author", value))
                map.author = value;
            // "type" is asked only when there is no "style" key at all; an empty "style" still
            // comes first.
            if (record.Find("style", value) || record.Find("type", value))
                map.style = Lowered(value);
            // Any style that contains "ctf" becomes just that: "teamctf" is stored as "ctf".
            if (map.style.find("ctf") != std::string::npos)
                map.style = "ctf";
            // atoi needs a terminated string, which a view into the text is not, hence the copy. A
            // value that does not start with a number counts as 0.
            map.vq3 = record.Find("vq3", value) && std::atoi(std::string(value).c_str()) != 0;
            map.cpm = record.Find("cpm", value) && std::atoi(std::string(value).c_str()) != 0;
            // With neither physics named, or both 0, the map counts as vq3, so a map from a .defi
            // has at least one.
            if (!map.vq3 && !map.cpm)
                map.vq3 = true;
            found.push_back(std::move(map));
        },
        problem);
    if (!parsed)
        return false;
    // Read as the mod reads it; what it passes over is said, and the rest taken.
    if (!unknown.empty())
        problem = "unknown key \"" + unknown + "\" passed over";
    if (nameless)
        problem += std::string(problem.empty() ? "" : "; ") + "a record without a map passed over";
    maps.insert(maps.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    return true;
}

// Drops each "^" with the character behind it: "^1Red" gives "Red". A "^" before another "^" or at
// the end is kept, so "^^1x" gives "^x".
std::string WithoutColourCodes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '^' && i + 1 < text.size() && text[i + 1] != '^')
            ++i;
        else
            out += text[i];
    }
    return out;
}

bool MapInfoFinder::Wanted(std::string_view entry)
{
    // Asked of every entry: only a name under one of the two folders is looked at further.
    const auto under = [entry](std::string_view folder) {
        // The length test comes first because std::equal reads as many characters of the entry as
        // the folder has. Comparing in place spares most entries the copy that EntryKey makes.
        return entry.size() > folder.size() &&
               std::equal(folder.begin(), folder.end(), entry.begin(),
                          [](char f, char e) { return f == (e == '\\' ? '/' : Lower(e)); });
    };
    if (!under(kShots) && !under("scripts/"))
        return false;
    const std::string key = EntryKey(entry);
    // Folders named as levelshots are let through too, so that TakeArchive can report them.
    return IsShot(key) || IsShotFolder(key) || IsScript(key);
}

// Keeps the best copy of each levelshot and script by comparing ranks, so archives of different
// rank may be given in any order. Describe puts the results together afterwards.
void MapInfoFinder::TakeArchive(ByteSource& archive, const MapSource& source, const std::vector<ArchiveEntry>& entries)
{
    for (const ArchiveEntry& entry : entries) {
        const std::string key = EntryKey(entry.name);
        if (IsShotFolder(key)) {
            m_problems << "kivo-maplist: " << source.path.string() << ": \"" << Field(entry.name)
                       << "\": passed over: a folder, not a levelshot\n";
            continue;
        }
        if (const int format = ShotFormat(key); format >= 0) {
            if (const std::string problem = ShotEntryProblem(entry); !problem.empty()) {
                m_problems << "kivo-maplist: " << source.path.string() << ": \"" << Field(entry.name)
                           << "\": levelshot passed over: " << problem << "\n";
                continue;
            }
            // What is left between folder and ending: "levelshots/dm1.jpg" has 18 characters, less
            // 11 and 4 leaves the 3 of "dm1". It is lower case already, as Describe looks it up.
            const std::string map = key.substr(kShots.size(), key.size() - kShots.size() - kShotFormats[format].size());
            Shot shot{format, source.rank, source.name, std::string(entry.name)};
            // The format decides first and the rank only between equal formats, so a .tga in a low
            // archive beats a .jpg in a high one. try_emplace is given a copy, which leaves `shot`
            // whole for the move below.
            auto [it, added] = m_shots.try_emplace(map, shot);
            if (!added &&
                (format < it->second.format || (format == it->second.format && it->second.rank < source.rank)))
                it->second = std::move(shot);
            continue;
        }
        // A copy from a higher rank is already held, so this one need not be unpacked. At equal
        // rank the later entry replaces the earlier.
        const auto known = m_scripts.find(key);
        if (known != m_scripts.end() && known->second.rank > source.rank)
            continue;
        std::string problem;
        const std::string where = source.path.string() + ": \"" + Field(entry.name) + "\"";
        if (!ReadZipEntry(archive, entry, kScriptEntryCap, m_text, problem)) {
            m_problems << "kivo-maplist: " << where << ": passed over: " << problem << "\n";
            continue;
        }
        Script script{source.rank, {}};
        bool read = true;
        if (IsDefi(key)) {
            read = ParseDefi(m_text, script.maps, problem);
        } else {
            // Values are not cut here, and only records with both a map and a long name are kept.
            // defi is not set on them, which is how Describe tells them from .defi records.
            read = ParseScriptRecords(
                m_text, 0,
                [&script](const ScriptRecord& record) {
                    std::string_view map;
                    std::string_view longName;
                    if (record.Find("map", map) && record.Find("longname", longName)) {
                        script.maps.emplace_back();
                        script.maps.back().name = map;
                        script.maps.back().longName = longName;
                    }
                },
                problem);
        }
        // A file that was read can still carry a note, so `read`, not the problem, chooses the
        // wording.
        if (!problem.empty())
            m_problems << "kivo-maplist: " << where << (read ? ": " : ": passed over: ") << problem << "\n";
        // A file the game finds but cannot read hides the copies it searches later, as in the game.
        m_scripts[key] = std::move(script);
    }
}

// Gives one MapInfo for each name, in the order of `names`. Matches are moved out of m_scripts, so
// names must not repeat, even in another case, and a second call would find emptied records.
std::vector<MapInfo> MapInfoFinder::Describe(const std::vector<std::string>& names)
{
    // The copy of each file the game finds, read in the order it searches them
    // backwards: of two that describe one map, the one searched first wins; and a
    // .defi over an arena file.
    std::vector<Script*> scripts;
    for (auto& [key, script] : m_scripts)
        scripts.push_back(&script);
    std::sort(scripts.begin(), scripts.end(), [](const Script* a, const Script* b) { return a->rank < b->rank; });
    // The pointers lead into the maps held by m_scripts, which must not change until the loop over
    // the names is done.
    std::unordered_map<std::string, MapInfo*> described;
    std::unordered_map<std::string, MapInfo*> arenas;
    described.reserve(names.size());
    for (Script* script : scripts) {
        for (MapInfo& map : script->maps)
            (map.defi ? described : arenas)[Lowered(map.name)] = &map;
    }
    std::vector<MapInfo> maps;
    maps.reserve(names.size());
    for (const std::string& name : names) {
        const std::string key = Lowered(name);
        MapInfo info;
        if (const auto it = described.find(key); it != described.end()) {
            info = std::move(*it->second);  // each name once: no other asks for it
        } else if (const auto arena = arenas.find(key); arena != arenas.end()) {
            // An arena file gives only the long name; physics, style and author come from a .defi
            // alone.
            info.longName = arena->second->longName;
        }
        // Set after the move, which brought the .defi's spelling of the name: the caller's
        // spelling is the one that stays.
        info.name = name;
        if (const auto shot = m_shots.find(key); shot != m_shots.end()) {
            info.shotArchive = shot->second.archive;
            info.shotEntry = shot->second.entry;
        }
        maps.push_back(std::move(info));
    }
    return maps;
}

std::vector<std::string> MapInfoLines(const std::vector<MapInfo>& maps)
{
    // The header comes first, then eight fields a line in the order in which Parse reads them by
    // position. A change to either side needs the same change in the other.
    std::vector<std::string> lines = {kMapInfoHeader};
    lines.reserve(maps.size() + 1);
    for (const MapInfo& map : maps) {
        std::string line = Field(map.name);
        for (const std::string& field :
             {std::string(map.defi ? "1" : "0"), std::string(map.PhysicsText()), Field(map.style), Field(map.longName),
              Field(map.author), Field(map.shotArchive), Field(map.shotEntry)})
            line.append(1, '\t').append(field);
        lines.push_back(std::move(line));
    }
    return lines;
}

bool MapInfoTable::Read(const std::filesystem::path& file, std::string& error)
{
    std::error_code ec;
    File opened = File::OpenForReading(file, ec);
    std::string text;
    if (opened.IsOpen()) {
        text.resize(opened.Size());
        if (!opened.ReadAt(0, text.data(), text.size()))
            ec = std::make_error_code(std::errc::io_error);
    }
    // Reached when the file does not open or is read short. The table is emptied, so nothing from
    // an earlier Read is left to be found.
    if (!opened.IsOpen() || ec) {
        *this = MapInfoTable();
        error = "cannot read " + file.string() + ": " + ec.message();
        return false;
    }
    return Parse(text, error);
}

bool MapInfoTable::Parse(std::string_view text, std::string& error)
{
    *this = MapInfoTable();
    const size_t firstEnd = text.find('\n');
    // Without a line end the whole text is compared, so a bare header is accepted and gives an
    // empty table. The match is exact: a "\r" before the line end is enough to refuse the file.
    if (text.substr(0, firstEnd) != kMapInfoHeader) {
        error = std::string("not a maps file of this version (its first line is not \"") + kMapInfoHeader + "\")";
        return false;
    }
    // `start` stands on the line end before the line to be read, hence the + 1. The loop stops
    // when nothing follows it, and a last line without a line end is still read.
    for (size_t start = firstEnd; start != std::string_view::npos && start + 1 < text.size();) {
        const size_t end = text.find('\n', start + 1);
        const std::string_view line =
            text.substr(start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1);
        start = end;
        const std::vector<std::string_view> f = SplitFields(line);
        // A line with another count of fields, such as one cut short, or without a name is skipped
        // and the rest still read.
        if (f.size() != 8 || f[0].empty())
            continue;
        MapInfo map;
        map.name = f[0];
        map.defi = f[1] == "1";
        // Physics count only beside a .defi mark of "1", so a line with "0" and "both" gives
        // neither.
        map.vq3 = map.defi && (f[2] == "vq3" || f[2] == "both");
        map.cpm = map.defi && (f[2] == "cpm" || f[2] == "both");
        map.style = f[3];
        map.longName = f[4];
        map.author = f[5];
        map.shotArchive = f[6];
        map.shotEntry = f[7];
        // The size before the push is the index the map will get, and the push happens only for a
        // new key, so the two stay in step. Of names that differ only in case the first is kept.
        if (m_byKey.emplace(Lowered(map.name), m_maps.size()).second)
            m_maps.push_back(std::move(map));
    }
    return true;
}

// The pointer leads into m_maps, so it holds only until the table is read again, replaced or
// destroyed. Null when the name is not there.
const MapInfo* MapInfoTable::Find(std::string_view name) const
{
    const auto it = m_byKey.find(Lowered(name));
    return it == m_byKey.end() ? nullptr : &m_maps[it->second];
}
