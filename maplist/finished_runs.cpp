// Finished runs: demo file names read into runs, the player's name from the
// game's configuration, and the maps finished in each physics.
#include "maplist/finished_runs.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "common/code_page.h"
#include "files/file.h"

namespace fs = std::filesystem;

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsAlphanumeric(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// Takes `count` digits (at least one when `count` is 0) at `at`, moving past them.
bool TakeDigits(std::string_view text, size_t& at, size_t count)
{
    const size_t start = at;
    while (at < text.size() && IsDigit(text[at]) && (count == 0 || at - start < count))
        ++at;
    return count == 0 ? at > start : at - start == count;
}

// Takes one of the characters of `oneOf` at `at`. Plain loops, not the library's
// searches: a big demo folder has a hundred thousand names to go through.
bool Take(std::string_view text, size_t& at, const char* oneOf)
{
    if (at >= text.size())
        return false;
    for (; *oneOf != '\0'; ++oneOf) {
        if (text[at] == *oneOf) {
            ++at;
            return true;
        }
    }
    return false;
}

// The word up to the next '.', ']' or '_' at `at`, moving past it.
std::string_view TakeWord(std::string_view text, size_t& at)
{
    const size_t start = at;
    while (at < text.size() && text[at] != '.' && text[at] != ']' && text[at] != '_')
        ++at;
    return text.substr(start, at - start);
}

// The run mode of a tag, as the table writes it, when it is a finished run's; empty otherwise.
std::string_view FinishedRunMode(std::string_view word)
{
    static constexpr std::string_view kRunModes[] = {"df", "mdf", "fc", "mfc"};
    for (const std::string_view mode : kRunModes) {
        if (EqualsIgnoringCase(word, mode))
            return mode;
    }
    return {};
}

// The run tag, time and player of `stem` (a demo name without its extension and
// its last character), when the tag opens at `at`: "[df.vq3]00.34.488(player".
bool ParseRunAt(std::string_view stem, size_t at, DemoRun& run)
{
    if (!Take(stem, at, "[_"))
        return false;
    const std::string_view mode = FinishedRunMode(TakeWord(stem, at));
    if (mode.empty() || !Take(stem, at, "."))
        return false;
    const std::string_view physics = TakeWord(stem, at);
    const bool cpm = EqualsIgnoringCase(physics, "cpm");
    if (!cpm && !EqualsIgnoringCase(physics, "vq3"))
        return false;
    // Fast caps and tricks add their game mode: ".7".
    if (at < stem.size() && stem[at] == '.') {
        ++at;
        if (!TakeDigits(stem, at, 0))
            return false;
    }
    if (!Take(stem, at, "]_"))
        return false;
    const size_t timeStart = at;
    if (!TakeDigits(stem, at, 0) || !Take(stem, at, ".") || !TakeDigits(stem, at, 2) || !Take(stem, at, ".") ||
        !TakeDigits(stem, at, 3))
        return false;
    const size_t timeEnd = at;
    if (!Take(stem, at, "(_") || at == stem.size())
        return false;
    run.mode = mode;
    run.physics = cpm ? Physics::Cpm : Physics::Vq3;
    run.time = stem.substr(timeStart, timeEnd - timeStart);
    run.player = stem.substr(at);
    return true;
}

// `best` becomes `time` when that is better; 0 is no time yet.
void KeepBest(uint32_t& best, uint32_t time)
{
    if (time != 0 && (best == 0 || time < best))
        best = time;
}

// The first megabyte of a regular file, never waiting on anything else.
std::string ReadSmallFile(const fs::path& path)
{
    std::error_code ec;
    return File::OpenForReading(path, ec).Read(0, 1u << 20);
}

// The next word of a configuration line at `at`: a quoted text, or up to a blank.
std::string_view NextToken(std::string_view line, size_t& at)
{
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    if (at < line.size() && line[at] == '"') {
        const size_t end = std::min(line.find('"', at + 1), line.size());
        const std::string_view token = line.substr(at + 1, end - at - 1);
        at = end + 1;
        return token;
    }
    const size_t end = std::min(line.find_first_of(" \t", at), line.size());
    const std::string_view token = line.substr(at, end - at);
    at = end;
    return token;
}

}  // namespace

void ToMapKey(std::string& map) { std::transform(map.begin(), map.end(), map.begin(), Lower); }

std::string MapKey(std::string_view map)
{
    std::string key(map);
    ToMapKey(key);
    return key;
}

bool RunMilliseconds(std::string_view time, uint32_t& milliseconds)
{
    // Minutes (a few digits), then two digits of seconds and three of milliseconds, each after a dot.
    size_t at = 0;
    if (!TakeDigits(time, at, 0) || at > 4 || !Take(time, at, ".") || !TakeDigits(time, at, 2) ||
        !Take(time, at, ".") || !TakeDigits(time, at, 3) || at != time.size())
        return false;
    uint32_t value = 0;
    for (const char c : time) {
        if (c != '.')
            value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    // The digits read as one number: minutes * 100000 + seconds * 1000 + milliseconds.
    milliseconds = value / 100000 * 60000 + value % 100000;
    return true;
}

std::string RunTimeText(uint32_t milliseconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%u:%02u.%03u", milliseconds / 60000, milliseconds / 1000 % 60,
                  milliseconds % 1000);
    return text;
}

bool ParseDemoName(std::string_view fileName, DemoRun& run)
{
    // "dm_" and the protocol's number: dm_66, dm_67, dm_68, dm_71...
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || !EqualsIgnoringCase(fileName.substr(dot + 1, 3), "dm_"))
        return false;
    size_t at = dot + 4;
    if (!TakeDigits(fileName, at, 0) || at != fileName.size())
        return false;
    std::string_view stem = fileName.substr(0, dot);
    if (stem.empty() || (stem.back() != ')' && stem.back() != '_'))
        return false;
    stem.remove_suffix(1);
    // The map's name may hold brackets, dots and "_" of its own: the first place
    // from which a whole run tag follows ends it.
    for (size_t open = 1; open < stem.size(); ++open) {
        if ((stem[open] == '[' || stem[open] == '_') && ParseRunAt(stem, open, run)) {
            run.map = stem.substr(0, open);
            return true;
        }
    }
    return false;
}

std::string PlainPlayerName(std::string_view name)
{
    std::string plain;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '^' && i + 1 < name.size() && IsAlphanumeric(name[i + 1]))
            ++i;
        else
            plain += name[i];
    }
    return plain;
}

namespace {
// The character at `at`, moving past it: a UTF-8 sequence where one stands, else the
// byte itself, as in Latin-1. A name the game wrote in one encoding and a demo named
// in the other (a file listed as UTF-8 on Windows, a demo downloaded) read alike.
uint32_t NextCharacter(std::string_view text, size_t& at)
{
    const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    const size_t more = lead >= 0xC2 && lead <= 0xDF ? 1 : lead >= 0xE0 && lead <= 0xEF ? 2 : lead >= 0xF0 && lead <= 0xF4 ? 3 : 0;
    uint32_t character = lead & (0x3F >> more);
    for (size_t i = 1; i <= more; ++i) {
        if (at + i >= text.size() || (byte(at + i) & 0xC0) != 0x80) {
            ++at;
            return lead;
        }
        character = character << 6 | (byte(at + i) & 0x3F);
    }
    at += more + 1;
    return more == 0 ? lead : character;
}
}  // namespace

bool IsPlayer(std::string_view demoPlayer, std::string_view player)
{
    if (player.empty())
        return true;
    // Compared as it goes, colour codes passed over: no copy made for each demo.
    size_t matched = 0;
    for (size_t i = 0; i < demoPlayer.size();) {
        if (demoPlayer[i] == '^' && i + 1 < demoPlayer.size() && IsAlphanumeric(demoPlayer[i + 1])) {
            i += 2;
            continue;
        }
        if (matched == player.size())
            return demoPlayer[i] == '.';
        const uint32_t a = NextCharacter(demoPlayer, i);
        const uint32_t b = NextCharacter(player, matched);
        if ((a < 0x80 ? Lower(static_cast<char>(a)) : a) != (b < 0x80 ? Lower(static_cast<char>(b)) : b))
            return false;
    }
    return matched == player.size();
}

std::string ConfigValue(std::string_view configText, std::string_view cvar)
{
    std::string value;
    for (size_t start = 0; start < configText.size();) {
        const size_t end = std::min(configText.find('\n', start), configText.size());
        const std::string_view line = configText.substr(start, end - start);
        start = end + 1;
        size_t at = 0;
        if (!EqualsIgnoringCase(NextToken(line, at), "seta") || !EqualsIgnoringCase(NextToken(line, at), cvar))
            continue;
        value = std::string(NextToken(line, at));
        value.erase(std::remove(value.begin(), value.end(), '\r'), value.end());
    }
    return value;
}

std::string ConfigPlayerName(std::string_view configText)
{
    std::string demoName = PlainPlayerName(ConfigValue(configText, "df_name"));
    return !demoName.empty() ? demoName : PlainPlayerName(ConfigValue(configText, "name"));
}

std::vector<fs::path> PlayerConfigFiles(const std::vector<fs::path>& gameFolders)
{
    std::vector<fs::path> files;
    for (const fs::path& folder : gameFolders) {
        files.push_back(folder / "defrag" / "q3config.cfg");
        files.push_back(folder / "baseq3" / "q3config.cfg");
    }
    return files;
}

std::string NewestConfigValue(const std::vector<fs::path>& gameFolders, std::string_view cvar)
{
    std::string value;
    fs::file_time_type newest{};
    for (const fs::path& config : PlayerConfigFiles(gameFolders)) {
        std::error_code ec;
        const fs::file_time_type written = fs::last_write_time(config, ec);
        if (ec || (!value.empty() && written <= newest))
            continue;
        std::string found = ConfigValue(ReadSmallFile(config), cvar);
        if (!found.empty()) {
            value = std::move(found);
            newest = written;
        }
    }
    return value;
}

std::vector<fs::path> DemoFolders(const std::vector<fs::path>& gameFolders)
{
    std::vector<fs::path> folders;
    for (const fs::path& folder : gameFolders)
        folders.push_back(folder / "defrag" / "demos");
    return folders;
}

std::vector<uint64_t> FinishedMaps::Stamps(const std::vector<fs::path>& gameFolders) const
{
    // A folder's time changes when a file is added to it or removed, a file's when it is written.
    std::vector<uint64_t> stamps;
    if (gameFolders != m_gameFolders)
        return stamps;
    stamps.reserve(m_paths.size());
    for (const fs::path& path : m_paths)
        stamps.push_back(ChangeStamp(path));
    return stamps;
}

bool FinishedMaps::Stale(const std::vector<fs::path>& gameFolders, const std::string& player) const
{
    return !m_read || gameFolders != m_gameFolders || player != m_givenPlayer || Stamps(gameFolders) != m_stamps;
}

bool FinishedMaps::Update(const std::vector<fs::path>& gameFolders, const std::string& player)
{
    // The paths are made once for the same game folders: a held hot key runs a pass
    // every few milliseconds.
    if (!m_read || gameFolders != m_gameFolders) {
        m_read = false;
        m_gameFolders = gameFolders;
        m_paths = DemoFolders(gameFolders);
        m_demoFolders = m_paths.size();
        for (fs::path& file : PlayerConfigFiles(gameFolders))
            m_paths.push_back(std::move(file));
    }
    std::vector<uint64_t> stamps = Stamps(gameFolders);
    if (m_read && stamps == m_stamps && player == m_givenPlayer)
        return false;
    m_read = true;
    m_stamps = std::move(stamps);
    m_givenPlayer = player;

    // The game writes the configuration it last ran with: the newest that names the player.
    m_player = PlainPlayerName(player);
    // The defrag modification writes its demos under the name its own configuration
    // has: defrag/'s, the newest that names the player, before baseq3/'s. Its bytes
    // are in the system's code page, which the demo names as listed may not be.
    for (const char* data : {"defrag", "baseq3"}) {
        uint64_t newest = 0;
        std::string found;
        for (size_t i = m_demoFolders; i < m_paths.size() && m_player.empty(); ++i) {
            if (m_paths[i].parent_path().filename() != data || m_stamps[i] == 0 ||
                (!found.empty() && m_stamps[i] <= newest))
                continue;
            std::string name = ConfigPlayerName(ReadSmallFile(m_paths[i]));
            if (!name.empty()) {
                found = std::move(name);
                newest = m_stamps[i];
            }
        }
        if (m_player.empty() && !found.empty())
            m_player = CodePageToUtf8(found);
    }

    // Each part of a folder's listing gathers its maps on its own thread; they are
    // joined after. Each part is on cache lines of its own, as each name is
    // written into its `key`.
    struct alignas(64) PartMaps {
        MapKeyBits finished;
        std::string key;
        std::unordered_map<std::string, std::array<uint32_t, 2>> bestTimes;
    };
    PartMaps parts[kListingParts];
    for (size_t i = 0; i < m_demoFolders; ++i) {
        ListFileNames(m_paths[i], [&](int part, std::string_view name) {
            DemoRun run;
            if (!ParseDemoName(name, run) || !IsPlayer(run.player, m_player))
                return;
            PartMaps& maps = parts[part];
            maps.key.assign(run.map);
            ToMapKey(maps.key);
            maps.finished.Add(maps.key, 1u << static_cast<int>(run.physics));
            uint32_t time = 0;
            if (m_keepBestTimes && RunMilliseconds(run.time, time))
                KeepBest(maps.bestTimes[maps.key][static_cast<int>(run.physics)], time);
        });
    }
    m_finished = MapKeyBits();
    m_bestTimes.clear();
    for (PartMaps& part : parts) {
        m_finished.Add(part.finished);
        for (auto& [key, times] : part.bestTimes) {
            auto& best = m_bestTimes[key];
            for (size_t i = 0; i < times.size(); ++i)
                KeepBest(best[i], times[i]);
        }
    }
    return true;
}

uint32_t FinishedMaps::BestTime(std::string_view map, Physics physics) const
{
    const auto found = m_bestTimes.find(MapKey(map));
    return found == m_bestTimes.end() ? 0 : found->second[static_cast<int>(physics)];
}

bool FinishedMaps::Finished(std::string_view map, Physics physics) const
{
    return (FinishedIn(MapKey(map)) >> static_cast<int>(physics) & 1) != 0;
}

namespace {
uint32_t KeyHash(std::string_view key) { return static_cast<uint32_t>(std::hash<std::string_view>()(key)); }
}  // namespace

unsigned MapKeyBits::Add(std::string_view key, unsigned bits) { return Add(key, KeyHash(key), bits); }

void MapKeyBits::Add(const MapKeyBits& other)
{
    Reserve(m_entries.size() + other.m_entries.size());
    for (const Entry& entry : other.m_entries)
        Add(std::string_view(other.m_keys).substr(entry.at, entry.size), entry.hash, entry.bits);
}

unsigned MapKeyBits::Bits(std::string_view key) const
{
    if (m_slots.empty())
        return 0;
    const uint32_t slot = m_slots[Find(key, KeyHash(key))];
    return slot != 0 ? m_entries[slot - 1].bits : 0;
}

void MapKeyBits::Reserve(size_t count)
{
    size_t slots = std::max<size_t>(64, m_slots.size());
    while (slots < 2 * count)
        slots *= 2;
    m_entries.reserve(count);
    if (slots == m_slots.size())
        return;
    m_slots.assign(slots, 0);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        size_t slot = m_entries[i].hash & (slots - 1);
        while (m_slots[slot] != 0)
            slot = (slot + 1) & (slots - 1);
        m_slots[slot] = static_cast<uint32_t>(i + 1);
    }
}

unsigned MapKeyBits::Add(std::string_view key, uint32_t hash, unsigned bits)
{
    if (2 * (m_entries.size() + 1) > m_slots.size())
        Reserve(std::max<size_t>(m_entries.size() + 1, 2 * m_entries.size()));
    uint32_t& slot = m_slots[Find(key, hash)];
    if (slot == 0) {
        m_entries.push_back(Entry{hash, static_cast<uint32_t>(m_keys.size()), static_cast<uint32_t>(key.size()), 0});
        m_keys.append(key);
        slot = static_cast<uint32_t>(m_entries.size());
    }
    const unsigned before = m_entries[slot - 1].bits;
    m_entries[slot - 1].bits |= bits;
    return before;
}

size_t MapKeyBits::Find(std::string_view key, uint32_t hash) const
{
    const std::string_view keys(m_keys);
    for (size_t i = hash & (m_slots.size() - 1);; i = (i + 1) & (m_slots.size() - 1)) {
        const uint32_t slot = m_slots[i];
        if (slot == 0)
            return i;
        const Entry& entry = m_entries[slot - 1];
        if (entry.hash == hash && keys.substr(entry.at, entry.size) == key)
            return i;
    }
}
