// Finished runs: the demos the game records of each completed run, read by their
// file names, and the player whose runs they are.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

enum class Physics { Vq3, Cpm };

// What a demo's file name says of its run: parts of the name itself.
struct DemoRun {
    std::string_view map;   // as written
    std::string_view mode;  // df, mdf (online), fc or mfc (fast caps), lower case
    Physics physics = Physics::Vq3;
    std::string_view time;    // minutes.seconds.milliseconds, as written
    std::string_view player;  // as written, with the country that may follow a dot
};

// The finished run a demo's file name records, such as
// "wamwig[df.vq3]00.34.488(player).dm_68" (brackets and parentheses may be "_");
// false for any other name: no demo, a freestyle demo, no time. `run` points into
// `fileName`.
bool ParseDemoName(std::string_view fileName, DemoRun& run);

// A run's time as a demo name writes it ("00.34.488"), in milliseconds; false when it is no such time.
bool RunMilliseconds(std::string_view time, uint32_t& milliseconds);
// Milliseconds as the game writes a run's time: "0:34.488", "12:05.020".
std::string RunTimeText(uint32_t milliseconds);

// A player's name as demo names write it: without colour codes (^ and a letter or digit).
std::string PlainPlayerName(std::string_view name);

// Whether a demo's player is `player` (a plain name): the same letters in any case,
// and a country after a dot allowed. An empty `player` is everybody.
bool IsPlayer(std::string_view demoPlayer, std::string_view player);

// The value the last `seta CVAR` line of a q3config.cfg's text gives; empty when none does.
std::string ConfigValue(std::string_view configText, std::string_view cvar);

// The name a q3config.cfg's text sets: df_name, the name defrag writes into demo
// names, else name; plain, empty when it sets neither.
std::string ConfigPlayerName(std::string_view configText);

// The files whose `seta` lines say the player's name: q3config.cfg of defrag/ and
// baseq3/ in each game folder.
std::vector<std::filesystem::path> PlayerConfigFiles(const std::vector<std::filesystem::path>& gameFolders);

// The value of `seta CVAR` in the newest of those files that has one; empty when none does.
std::string NewestConfigValue(const std::vector<std::filesystem::path>& gameFolders, std::string_view cvar);

// The folders the game keeps its demos in: defrag/demos/ of each game folder.
std::vector<std::filesystem::path> DemoFolders(const std::vector<std::filesystem::path>& gameFolders);

// A big folder is listed in up to this many parts at once.
constexpr int kListingParts = 4;
// Hands each file name of `folder` (UTF-8) to `each` with the number of the part it
// is in (0 to kListingParts - 1); false when it cannot be listed. A big folder may be
// listed in parts on threads of their own: `each` is then called from several
// threads at once, the names of one part one after another on one thread. One
// implementation per system.
bool ListFileNames(const std::filesystem::path& folder,
                   const std::function<void(int part, std::string_view name)>& each);
// When a file was last written or a folder's names last changed, to the system's
// finest step (the C library's times on Windows are whole seconds); 0 when it is
// not there.
uint64_t ChangeStamp(const std::filesystem::path& path);

// Map keys (MapKey) with a few bits each, such as the physics a map was finished
// in: the keys kept one after another in one block and found through one table,
// so that a key costs no allocation of its own.
class MapKeyBits {
public:
    // Adds `bits` (not 0) to those of `key`; returns the bits it had before.
    unsigned Add(std::string_view key, unsigned bits);
    // Adds each key of `other` with its bits.
    void Add(const MapKeyBits& other);
    // The bits of `key`: 0 when it was never added.
    unsigned Bits(std::string_view key) const;
    // Room for `count` keys in all, made at once.
    void Reserve(size_t count);

private:
    struct Entry {
        uint32_t hash;
        uint32_t at;  // the key in m_keys
        uint32_t size;
        unsigned bits;
    };
    unsigned Add(std::string_view key, uint32_t hash, unsigned bits);
    // The slot of `key`, or the free one it would take.
    size_t Find(std::string_view key, uint32_t hash) const;
    std::string m_keys;
    std::vector<Entry> m_entries;
    // Open addressing by hash: an entry's number + 1, or 0 in a free slot; a power of
    // two, at most half of them taken. Four bytes a slot, as fresh memory is slow to touch.
    std::vector<uint32_t> m_slots;
};

// The maps that have a finished run of the player, in each physics.
class FinishedMaps {
public:
    // Reads the demo folders and the player's name again when any of them (or of
    // the configuration files) changed since the last read; `player` when not
    // empty is the player's name, else the one the configuration files say.
    // True when it read them.
    bool Update(const std::vector<std::filesystem::path>& gameFolders, const std::string& player);
    // Whether Update would read them again: a look at the folders' and files' times.
    bool Stale(const std::vector<std::filesystem::path>& gameFolders, const std::string& player) const;
    // Whether they were read at all.
    bool WasRead() const { return m_read; }
    // Whether the map of this chooser name has a finished run in that physics.
    bool Finished(std::string_view map, Physics physics) const;
    // The physics the map of this key (MapKey) was finished in, a bit for each
    // (1 << Physics); one look-up for both.
    unsigned FinishedIn(std::string_view mapKey) const { return m_finished.Bits(mapKey); }
    // The player whose runs count; empty when no name was found (every demo counts).
    const std::string& Player() const { return m_player; }

    // From the next Update on, the best time of each map in each physics is kept too
    // ("Show the map"); New maps only needs none.
    void KeepBestTimes()
    {
        m_keepBestTimes = true;
        m_read = false;
    }
    // The player's best time on the map of this chooser name in that physics, in
    // milliseconds; 0 when there is no finished run (or no time was kept).
    uint32_t BestTime(std::string_view map, Physics physics) const;

private:
    // The ChangeStamp of each of the paths Update looks at for these game folders.
    std::vector<uint64_t> Stamps(const std::vector<std::filesystem::path>& gameFolders) const;

    std::vector<std::filesystem::path> m_gameFolders;
    std::vector<std::filesystem::path> m_paths;  // the demo folders, then the configuration files
    size_t m_demoFolders = 0;
    std::vector<uint64_t> m_stamps;  // the ChangeStamp of each of m_paths
    bool m_read = false;
    std::string m_givenPlayer;
    std::string m_player;
    MapKeyBits m_finished;  // map keys, and FinishedIn's bits
    bool m_keepBestTimes = false;
    // With KeepBestTimes: by map key, the best time in VQ3 and in CPM (0: none).
    std::unordered_map<std::string, std::array<uint32_t, 2>> m_bestTimes;
};

// The map names of the chooser compared as the game compares them: ASCII case ignored.
std::string MapKey(std::string_view map);
// The same in place.
void ToMapKey(std::string& map);
