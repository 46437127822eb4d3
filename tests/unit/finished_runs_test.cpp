// Tests of the finished runs: demo names, the player's name, the maps finished.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <fstream>
#include <map>
#include <mutex>
#include <memory>
#include <set>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include "maplist/finished_runs.h"
#include "maplist/new_maps.h"
#include "maplist/random_pick.h"
#include "tests/unit/temp_file.h"

namespace fs = std::filesystem;

namespace {

// Demo names as the game and the tools around it write them. Relied on:
// - defrag's help for df_ar_format (system/help/df_ar_format.txt): the autorecord's
//   default name "$map.$-route[$gt.$phys.$-mode]$m.$-s.$-ms($pl.$plc)", that is
//   map[gametype.physics.mode]minutes.seconds.milliseconds(player.country), the
//   route, mode and country left out with the dot before them when there are none;
//   and its readme on df_name, the name it writes there;
// - DemoCleaner3 (ExtClasses/Demo.cs), which renames demos to
//   "{map}[{gametype}.{physics}{.mode}]{mm:D2}.{ss:D2}.{mmm:D3}({player})" with the
//   gametypes df, fs, fc (offline) and mdf, mfs, mfc (online), vq3 or cpm, and the
//   mode only for fs and fc; a demo without a time gets no time there;
// - Q3DeFRaGDemoCleaner (src/demos/Demo.java): [df|mdf.vq3|cpm] and
//   [fc|mfc.vq3|cpm.0-7], times up to 99999 minutes;
// - the engines' demo extension "dm_" and the protocol (66, 67, 68, 71, 90, 91...);
// - names downloaded from web sites with the brackets and parentheses made "_".
struct DemoNameCase {
    const char* name;
    bool run;  // false: not a finished run
    const char* map = "";
    const char* mode = "";
    Physics physics = Physics::Vq3;
    const char* time = "";
    const char* player = "";
};

TEST(ParseDemoName, ReadsFinishedRunsAndNothingElse)
{
    const DemoNameCase cases[] = {
        {"wamwig[df.vq3]00.34.488(player).dm_68", true, "wamwig", "df", Physics::Vq3, "00.34.488", "player"},
        {"wamwig[mdf.cpm]01.02.003(player.de).dm_68", true, "wamwig", "mdf", Physics::Cpm, "01.02.003", "player.de"},
        {"ctf4ctf[fc.vq3.7]00.10.500(player).dm_68", true, "ctf4ctf", "fc", Physics::Vq3, "00.10.500", "player"},
        {"ctf4ctf[mfc.cpm.0]00.10.500(player).dm_67", true, "ctf4ctf", "mfc", Physics::Cpm, "00.10.500", "player"},
        // Brackets and parentheses flattened, also in a map name with "_" of its own.
        {"wamwig_df.vq3_00.34.488_player_.dm_68", true, "wamwig", "df", Physics::Vq3, "00.34.488", "player"},
        {"cpm_pyramid_mdf.cpm_00.12.345_player).dm_68", true, "cpm_pyramid", "mdf", Physics::Cpm, "00.12.345", "player"},
        {"bug_df_x[df.cpm]00.01.000(player).dm_68", true, "bug_df_x", "df", Physics::Cpm, "00.01.000", "player"},
        // Upper case, as some file systems and tools write it.
        {"WAMWIG[DF.CPM]00.34.488(PLAYER).DM_68", true, "WAMWIG", "df", Physics::Cpm, "00.34.488", "PLAYER"},
        // Map names with dots and brackets; long runs; other protocols.
        {"r7-blockworld.v2[df.vq3]00.01.000(p).dm_91", true, "r7-blockworld.v2", "df", Physics::Vq3, "00.01.000", "p"},
        {"[fx]jump[1][df.cpm]123.45.678(p).dm_66", true, "[fx]jump[1]", "df", Physics::Cpm, "123.45.678", "p"},
        // Colour codes and brackets in the player's name stay as written.
        {"map[df.vq3]00.01.000(^1pla^7yer).dm_68", true, "map", "df", Physics::Vq3, "00.01.000", "^1pla^7yer"},
        {"map[df.vq3]00.01.000(a(b)c).dm_68", true, "map", "df", Physics::Vq3, "00.01.000", "a(b)c"},
        // Not finished runs.
        {"map[fs.vq3.2]00.34.488(player).dm_68", false},  // freestyle
        {"map[mfs.cpm]00.34.488(player).dm_68", false},
        {"_map[df.vq3](player).dm_68", false},  // no time: the run was not finished
        {"map[df.vq4]00.34.488(player).dm_68", false},
        {"map[dfx.vq3]00.34.488(player).dm_68", false},
        {"map[df.vq3]00.4.488(player).dm_68", false},
        {"map[df.vq3]00.34.48(player).dm_68", false},
        {"map[df.vq3]00.34.488().dm_68", false},
        {"map[df.vq3]00.34.488player.dm_68", false},
        {"[df.vq3]00.34.488(player).dm_68", false},  // no map
        {"map[df.vq3.x]00.34.488(player).dm_68", false},
        // Not demos.
        {"map[df.vq3]00.34.488(player).txt", false},
        {"map[df.vq3]00.34.488(player).dm_", false},
        {"map[df.vq3]00.34.488(player).dm_68.bak", false},
        {"map[df.vq3]00.34.488(player).dm_6x", false},
        {"demo0001.dm_68", false},
        {"", false},
        {".dm_68", false},
    };
    for (const DemoNameCase& c : cases) {
        DemoRun run;
        ASSERT_EQ(ParseDemoName(c.name, run), c.run) << c.name;
        if (!c.run)
            continue;
        EXPECT_EQ(run.map, c.map) << c.name;
        EXPECT_EQ(run.mode, c.mode) << c.name;
        EXPECT_EQ(run.physics, c.physics) << c.name;
        EXPECT_EQ(run.time, c.time) << c.name;
        EXPECT_EQ(run.player, c.player) << c.name;
    }
}

TEST(IsPlayer, ComparesAsDemoNamesWriteTheName)
{
    const struct {
        const char* demoPlayer;
        const char* player;
        bool same;
    } cases[] = {
        {"player", "player", true},      {"PLAYER", "player", true},     {"player.de", "player", true},
        {"^1pla^7yer", "player", true},  {"player2", "player", false},   {"pla", "player", false},
        {"other", "player", false},      {"other.de", "", true},         {"p.l.ayer", "p.l", true},
        {"p_layer", "player", false},    {"player^7", "player", true},   {"player^7.de", "player", true},
        {"play^7er2", "player", false},
        // A name outside ASCII, in UTF-8 or in a one-byte code page on either side.
        {"\xC3\xA9lise", "\xE9lise", true}, {"\xE9lise", "\xC3\xA9lise", true}, {"\xE9lise.fr", "\xC3\xA9lise", true},
        {"\xC3\xA9lise", "elise", false},    {"\xC3lise", "\xC3lise", true},      {"\xC3\xA9", "\xC3\xA8", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPlayer(c.demoPlayer, c.player), c.same) << c.demoPlayer << " / " << c.player;
}

TEST(ConfigPlayerName, TakesDfNameElseNameWithoutColourCodes)
{
    const struct {
        const char* config;
        const char* name;
    } cases[] = {
        {"seta name \"^1Fast^7Runner\"\n", "FastRunner"},
        {"seta name \"Old\"\r\nseta name \"New\"\r\n", "New"},  // the last line counts, CR LF too
        {"seta df_name \"^2Demo\"\nseta name \"Shown\"\n", "Demo"},
        {"seta df_name \"\"\nseta name \"Shown\"\n", "Shown"},
        {"SETA NAME \"Caps\"\n", "Caps"},
        {"  seta\tname  unquoted\n", "unquoted"},
        {"seta name_other \"x\"\nset name \"y\"\n// seta name \"z\"\n", ""},
        {"seta sensitivity \"4\"\n", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConfigPlayerName(c.config), c.name) << c.config;
}

// A big demo folder: every name handed on exactly once, whatever parts it is read in
// (on ext4 in several at once, split by the positions the file system gives).
TEST(ListFileNames, HandsOnEachNameOfABigFolderOnce)
{
    const fs::path folder = NewTempFolder("kivo-listing-");
    std::set<std::string> written;
    for (int i = 0; i < 5000; ++i) {
        const std::string name = "map" + std::to_string(i) + "[df.vq3]00.01.000(player).dm_68";
        std::ofstream(folder / name).put('x');
        written.insert(name);
    }
    // A player's name in another alphabet arrives as UTF-8 on every system.
    const std::string wide = "map[df.vq3]00.01.000(\xd0\xb8\xd0\xb3\xd1\x80\xd0\xbe\xd0\xba).dm_68";
    std::ofstream(folder / fs::u8path(wide)).put('x');
    written.insert(wide);
    fs::create_directories(folder / "sub");
    std::mutex lock;
    std::map<std::string, int> seen;
    std::set<int> parts;
    EXPECT_TRUE(ListFileNames(folder, [&](int part, std::string_view name) {
        const std::lock_guard<std::mutex> held(lock);
        ++seen[std::string(name)];
        parts.insert(part);
    }));
    std::set<std::string> names;
    for (const auto& [name, times] : seen) {
        names.insert(name);
        EXPECT_EQ(times, 1) << name;
    }
    EXPECT_EQ(names, written);  // and no folder
#ifdef __linux__
    struct statfs system {};
    if (statfs(folder.c_str(), &system) == 0 && system.f_type == EXT4_SUPER_MAGIC) {
        EXPECT_GT(parts.size(), 1u);
    }
#endif
    EXPECT_FALSE(ListFileNames(folder / "nowhere", [](int, std::string_view) {}));
    fs::remove_all(folder);
}

// The table the finished maps are kept in: bits joined for each key, through the
// table's growth and from another table.
TEST(MapKeyBits, KeepsEachKeysBitsAsItGrowsAndJoins)
{
    MapKeyBits maps;
    MapKeyBits cpm;
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(maps.Add("map" + std::to_string(i), 1), 0u);
        if (i % 3 == 0)
            cpm.Add("map" + std::to_string(i), 2);
    }
    cpm.Add("only-cpm", 2);
    EXPECT_EQ(maps.Add("map7", 2), 1u);  // the bits it had
    maps.Add(cpm);
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(maps.Bits("map" + std::to_string(i)), i % 3 == 0 || i == 7 ? 3u : 1u) << i;
    EXPECT_EQ(maps.Bits("only-cpm"), 2u);
    EXPECT_EQ(maps.Bits("map1000"), 0u);
    EXPECT_EQ(maps.Bits("map"), 0u);
    EXPECT_EQ(MapKeyBits().Bits("map1"), 0u);
}

// The chooser may list a map twice, in another case: it is one map of the round.
TEST(NewMapsDraw, AMapListedTwiceIsDrawnAsOne)
{
    NewMapsDraw draw;
    auto names = std::make_shared<ChooserNames>();
    for (const char* name : {"A", "a", "b", "b"})  // in the chooser's order
        names->Add(name);
    draw.SetMaps(names);
    const FinishedMaps none;
    std::set<int> round;
    for (int pick = 0; pick < 2; ++pick) {
        int left = 0;
        const int position = draw.Pick(none, false, Physics::Vq3, left);
        EXPECT_EQ(left, 2 - pick);
        EXPECT_TRUE(position == 0 || position == 2) << position;
        round.insert(position);
    }
    EXPECT_EQ(round, (std::set<int>{0, 2}));
    int left = 0;
    draw.Pick(none, false, Physics::Vq3, left);
    EXPECT_EQ(left, 2);  // a new round
}

// Round after round each map once, and no round starts with the map the last one
// ended on; the filters' masks leave their maps out, and without rounds every map
// allowed may come again.
TEST(NewMapsDraw, ANewRoundNeverStartsWithTheLastMapAndTheMasksLeaveMapsOut)
{
    SeedFairDraw(99);
    for (const int maps : {1, 2, 3, 5}) {
        SCOPED_TRACE(maps);
        NewMapsDraw draw;
        auto names = std::make_shared<ChooserNames>();
        for (int i = 0; i < maps; ++i)
            names->Add("m" + std::to_string(i));
        draw.SetMaps(names);
        const FinishedMaps none;
        int previous = -1;
        std::set<int> round;
        for (int pick = 0; pick < 300; ++pick) {
            int left = 0;
            const int position = draw.Pick(none, false, Physics::Vq3, left);
            if (maps > 1)
                EXPECT_NE(position, previous) << "pick " << pick;
            ASSERT_TRUE(round.insert(position).second) << "pick " << pick;
            if (static_cast<int>(round.size()) == maps)
                round.clear();
            previous = position;
        }
    }
    NewMapsDraw draw;
    auto names = std::make_shared<ChooserNames>();
    for (const char* name : {"a", "b", "c", "d"})
        names->Add(name);
    draw.SetMaps(names);
    draw.SetAllowed({1, 0, 1, 0}, {0, 0, 0, 1});
    const FinishedMaps none;
    std::set<int> vq3;
    for (int pick = 0; pick < 100; ++pick) {
        int left = 0;
        vq3.insert(draw.Pick(none, false, Physics::Vq3, left, false));
        EXPECT_EQ(left, 2);
        EXPECT_EQ(draw.Pick(none, false, Physics::Cpm, left, false), 3);
        EXPECT_EQ(left, 1);
    }
    EXPECT_EQ(vq3, (std::set<int>{0, 2}));
    EXPECT_EQ(draw.Left(none, false, Physics::Vq3, false), 2);
    draw.SetAllowed({0, 0, 0, 0}, {});
    int left = 0;
    EXPECT_EQ(draw.Pick(none, false, Physics::Vq3, left), -1);
    const int cpm = draw.Pick(none, false, Physics::Cpm, left);  // CPM: no mask, every map
    EXPECT_TRUE(cpm >= 0 && cpm < 4) << cpm;
    EXPECT_EQ(left, 4);
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A game folder and a per-user one, each with demos, the player's name in one configuration.
class FinishedMapsTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_game = NewTempFolder("kivo-runs-");
        m_home = m_game / "home";
        WriteFile(m_game / "defrag" / "demos" / "a[df.vq3]00.01.000(me).dm_68", "");
        WriteFile(m_game / "defrag" / "demos" / "b[mdf.cpm]00.01.000(Me.de).dm_68", "");
        WriteFile(m_game / "defrag" / "demos" / "c[df.vq3]00.01.000(other).dm_68", "");  // a record downloaded
        WriteFile(m_game / "defrag" / "demos" / "notes.txt", "");
        fs::create_directories(m_game / "defrag" / "demos" / "d[df.vq3]00.01.000(me).dm_68");  // a folder
        WriteFile(m_home / "defrag" / "demos" / "E[fc.cpm.7]00.01.000(me).dm_68", "");
        WriteFile(m_home / "baseq3" / "q3config.cfg", "seta name \"^1m^7e\"\n");
    }
    void TearDown() override { fs::remove_all(m_game); }

    std::vector<std::string> Finished(Physics physics) const
    {
        std::vector<std::string> maps;
        for (const char* map : {"a", "b", "c", "d", "e"}) {
            if (m_maps.Finished(map, physics))
                maps.push_back(map);
        }
        return maps;
    }

    fs::path m_game;
    fs::path m_home;
    FinishedMaps m_maps;
};

using Maps = std::vector<std::string>;

TEST_F(FinishedMapsTest, CountsThePlayersRunsByPhysicsInEveryGameFolder)
{
    ASSERT_TRUE(m_maps.Update({m_game, m_home}, ""));
    EXPECT_EQ(m_maps.Player(), "me");
    EXPECT_EQ(Finished(Physics::Vq3), (Maps{"a"}));
    EXPECT_EQ(Finished(Physics::Cpm), (Maps{"b", "e"}));
    EXPECT_TRUE(m_maps.Finished("A", Physics::Vq3));  // the chooser's spelling in any case

    // --player: another player's runs.
    ASSERT_TRUE(m_maps.Update({m_game, m_home}, "^3other"));
    EXPECT_EQ(m_maps.Player(), "other");
    EXPECT_EQ(Finished(Physics::Vq3), (Maps{"c"}));
    EXPECT_EQ(Finished(Physics::Cpm), Maps{});

    // No name anywhere: every demo counts.
    fs::remove(m_home / "baseq3" / "q3config.cfg");
    ASSERT_TRUE(m_maps.Update({m_game, m_home}, ""));
    EXPECT_EQ(m_maps.Player(), "");
    EXPECT_EQ(Finished(Physics::Vq3), (Maps{"a", "c"}));
}

// A list big enough to be looked at in parts: each map counts once, also when its
// names stand on both sides of where one part ends, and the finished ones not at all.
TEST_F(FinishedMapsTest, ABigListsMapsAreCountedOnceEach)
{
    ASSERT_TRUE(m_maps.Update({m_game, m_home}, ""));
    auto names = std::make_shared<ChooserNames>();
    for (const char* name : {"A", "a", "b", "e"})
        names->Add(name);
    constexpr int kMaps = 100000;  // each listed three times: 300,004 names
    for (int map = 0; map < kMaps; ++map) {
        char name[16];
        std::snprintf(name, sizeof name, "M%06d", map);
        names->Add(name);
        name[0] = 'm';
        names->Add(name);
        names->Add(name);
    }
    NewMapsDraw draw;
    draw.SetMaps(names);
    EXPECT_EQ(draw.Left(m_maps, true, Physics::Vq3), kMaps + 2);   // "a" finished
    EXPECT_EQ(draw.Left(m_maps, false, Physics::Cpm), kMaps + 1);  // "b" and "e"
    std::set<int> drawn;
    for (int pick = 0; pick < 20; ++pick) {
        int left = 0;
        const int position = draw.Pick(m_maps, false, Physics::Vq3, left);
        EXPECT_EQ(left, kMaps + 2 - pick);
        ASSERT_GE(position, 1);
        EXPECT_NE(MapKey((*names)[static_cast<size_t>(position)]), MapKey((*names)[static_cast<size_t>(position - 1)]));
        EXPECT_NE((*names)[static_cast<size_t>(position)], "a");
        EXPECT_TRUE(drawn.insert(position).second) << position;
    }
    EXPECT_EQ(draw.Left(m_maps, false, Physics::Cpm), kMaps + 1 - 20);
    // A map not drawn yet is finished: it is not left any more.
    int map = 0;
    while (drawn.count(4 + 3 * map) != 0)
        ++map;
    char demo[48];
    std::snprintf(demo, sizeof demo, "m%06d[df.vq3]00.01.000(me).dm_68", map);
    WriteFile(m_game / "defrag" / "demos" / demo, "");
    const auto time = fs::last_write_time(m_game / "defrag" / "demos");
    std::error_code ignored;  // where the system lets a folder's time be set
    fs::last_write_time(m_game / "defrag" / "demos", time + std::chrono::seconds(2), ignored);
    ASSERT_TRUE(m_maps.Update({m_game, m_home}, ""));
    EXPECT_EQ(draw.Left(m_maps, true, Physics::Vq3), kMaps + 2 - 20 - 1);
    EXPECT_EQ(draw.Left(m_maps, false, Physics::Cpm), kMaps + 1 - 20);
}

// A map finished after the draw was made is drawn no more, in round after round.
TEST_F(FinishedMapsTest, AMapFinishedSinceIsDrawnNoMore)
{
    ASSERT_TRUE(m_maps.Update({m_game, m_home}, ""));
    auto names = std::make_shared<ChooserNames>();
    for (const char* name : {"a", "b", "c", "d"})
        names->Add(name);
    NewMapsDraw draw;
    draw.SetMaps(names);
    EXPECT_EQ(draw.Left(m_maps, true, Physics::Cpm), 3);  // "b" finished
    WriteFile(m_game / "defrag" / "demos" / "a[df.cpm]00.01.000(me).dm_68", "");
    const auto time = fs::last_write_time(m_game / "defrag" / "demos");
    std::error_code ignored;  // where the system lets a folder's time be set
    fs::last_write_time(m_game / "defrag" / "demos", time + std::chrono::seconds(2), ignored);
    ASSERT_TRUE(m_maps.Update({m_game, m_home}, ""));
    for (int pick = 0; pick < 20; ++pick) {
        int left = 0;
        const int position = draw.Pick(m_maps, pick == 0, Physics::Cpm, left);
        EXPECT_EQ(left, 2 - pick % 2);
        EXPECT_TRUE(position == 2 || position == 3) << position;
    }
}

TEST(RunMilliseconds, ReadsTheTimesDemoNamesWriteAndWritesThemAsTheGameDoes)
{
    const struct {
        const char* time;
        bool valid;
        uint32_t milliseconds;
        const char* text;
    } cases[] = {
        {"00.34.488", true, 34488, "0:34.488"},
        {"0.00.001", true, 1, "0:00.001"},
        {"12.05.020", true, 725020, "12:05.020"},
        {"9999.59.999", true, 599999999, "9999:59.999"},
        {"00.34.48", false, 0, nullptr},  // three digits of milliseconds
        {"00.4.488", false, 0, nullptr},  // two of seconds
        {".34.488", false, 0, nullptr},   // minutes
        {"00.34.488x", false, 0, nullptr},
        {"00:34.488", false, 0, nullptr},
        {"99999.00.000", false, 0, nullptr},  // past what a time a run takes holds
        {"", false, 0, nullptr},
    };
    for (const auto& c : cases) {
        uint32_t milliseconds = 0;
        EXPECT_EQ(RunMilliseconds(c.time, milliseconds), c.valid) << c.time;
        if (c.valid) {
            EXPECT_EQ(milliseconds, c.milliseconds) << c.time;
            EXPECT_EQ(RunTimeText(milliseconds), c.text) << c.time;
        }
    }
}

TEST_F(FinishedMapsTest, KeepsThePlayersBestTimeOfEachMapInEachPhysicsWhenAsked)
{
    WriteFile(m_game / "defrag" / "demos" / "a[df.vq3]00.00.500(me).dm_68", "");
    WriteFile(m_home / "defrag" / "demos" / "a[mdf.vq3]00.02.000(me).dm_68", "");
    WriteFile(m_home / "defrag" / "demos" / "a[df.cpm]01.00.000(me).dm_68", "");
    WriteFile(m_home / "defrag" / "demos" / "b[df.cpm]00.00.001(other).dm_68", "");  // not the player's
    ASSERT_TRUE(m_maps.Update({m_game, m_home}, ""));
    EXPECT_EQ(m_maps.BestTime("a", Physics::Vq3), 0u);  // New maps only keeps no times
    m_maps.KeepBestTimes();
    ASSERT_TRUE(m_maps.Update({m_game, m_home}, ""));
    const struct {
        const char* map;
        Physics physics;
        uint32_t best;
    } cases[] = {{"a", Physics::Vq3, 500},  {"A", Physics::Vq3, 500}, {"a", Physics::Cpm, 60000},
                 {"b", Physics::Cpm, 1000}, {"b", Physics::Vq3, 0},   {"c", Physics::Vq3, 0},
                 {"e", Physics::Cpm, 1000}, {"z", Physics::Vq3, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(m_maps.BestTime(c.map, c.physics), c.best) << c.map << " " << static_cast<int>(c.physics);
}

// The defrag modification names its demos as its own configuration says: defrag/'s,
// the newest of them that names the player, before any baseq3/ one.
TEST_F(FinishedMapsTest, DefragsConfigurationNamesThePlayerBeforeBaseq3s)
{
    WriteFile(m_game / "defrag" / "q3config.cfg", "seta name \"other\"\n");
    const auto time = fs::last_write_time(m_home / "baseq3" / "q3config.cfg");
    fs::last_write_time(m_game / "defrag" / "q3config.cfg", time - std::chrono::hours(1));
    ASSERT_TRUE(m_maps.Update({m_game, m_home}, ""));
    EXPECT_EQ(m_maps.Player(), "other");
    WriteFile(m_home / "defrag" / "q3config.cfg", "seta name \"third\"\n");
    fs::last_write_time(m_home / "defrag" / "q3config.cfg", time - std::chrono::hours(2));
    ASSERT_TRUE(m_maps.Update({m_game, m_home}, ""));
    EXPECT_EQ(m_maps.Player(), "other");
    fs::last_write_time(m_home / "defrag" / "q3config.cfg", time);
    ASSERT_TRUE(m_maps.Update({m_game, m_home}, ""));
    EXPECT_EQ(m_maps.Player(), "third");
    // defrag/'s configurations that name nobody: baseq3/'s names the player.
    WriteFile(m_game / "defrag" / "q3config.cfg", "seta sensitivity \"5\"\n");
    WriteFile(m_home / "defrag" / "q3config.cfg", "seta sensitivity \"5\"\n");
    ASSERT_TRUE(m_maps.Update({m_game, m_home}, ""));
    EXPECT_EQ(m_maps.Player(), "me");
}

// The configuration's name in the system's code page finds the demos the system lists
// under the same name in UTF-8.
TEST_F(FinishedMapsTest, ANameOutsideAsciiFindsItsDemos)
{
#ifdef _WIN32
    char name[16] = {};
    WideCharToMultiByte(CP_ACP, 0, L"\u00E9lise", -1, name, sizeof name, nullptr, nullptr);
#else
    const char name[] = "\xE9lise";  // the game's bytes, as a Latin-1 system wrote them
#endif
    WriteFile(m_game / "defrag" / "q3config.cfg", std::string("seta name \"") + name + "\"\n");
    WriteFile(m_game / "defrag" / "demos" / fs::u8path("f[df.vq3]00.01.000(\xC3\xA9lise).dm_68"), "");
    ASSERT_TRUE(m_maps.Update({m_game, m_home}, ""));
    EXPECT_TRUE(m_maps.Finished("f", Physics::Vq3));
    EXPECT_FALSE(m_maps.Finished("a", Physics::Vq3));  // me's
}

TEST_F(FinishedMapsTest, ReadsTheFoldersAgainOnlyWhenTheyChanged)
{
    ASSERT_TRUE(m_maps.Update({m_game, m_home}, ""));
    EXPECT_FALSE(m_maps.Update({m_game, m_home}, ""));
    // A new run: the folder's time moves on (set here where the system lets a folder's
    // time be set, as a file system with coarse times might not move it).
    const fs::path demos = m_game / "defrag" / "demos";
    const auto time = fs::last_write_time(demos);
    WriteFile(demos / "d[df.cpm]00.01.000(me).dm_68", "");
    std::error_code ignored;
    fs::last_write_time(demos, time + std::chrono::seconds(2), ignored);
    ASSERT_TRUE(m_maps.Update({m_game, m_home}, ""));
    EXPECT_EQ(Finished(Physics::Cpm), (Maps{"b", "d", "e"}));
    // A folder that cannot be read, or none at all, is passed over.
    fs::remove_all(demos);
    ASSERT_TRUE(m_maps.Update({m_game, m_home, m_game / "nowhere"}, ""));
    EXPECT_EQ(Finished(Physics::Cpm), (Maps{"e"}));
}

}  // namespace
