// The pick session on its own, without a dialog or a display: what a pass answers
// for each state of the game folder's list, and the New maps only draw.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "maker/map_list.h"
#include "maplist/batch.h"
#include "maplist/random_pick.h"
#include "pick/map_filter.h"
#include "pick/pick_session.h"
#include "tests/unit/temp_file.h"
#include "tests/unit/zip_maker.h"

namespace fs = std::filesystem;

namespace {
// The clock of the worked example: its seed draws 32,492.
uint64_t FixedSeconds() { return 1700000000; }
uint32_t FixedMilliseconds() { return 1234; }

void Write(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> Listed(const ChooserNames& names)
{
    std::vector<std::string> listed;
    for (size_t i = 0; i < names.size(); ++i)
        listed.emplace_back(names[i]);
    return listed;
}

class PickSessionTest : public testing::Test {
protected:
    void SetUp() override
    {
        SetPickClock(PickClock{&FixedSeconds, &FixedMilliseconds});
        // The player's own folders are the test's: no ~/.q3a of the machine's user counts.
#ifdef _WIN32
        _putenv_s("APPDATA", (m_root / "user").string().c_str());
#else
        setenv("HOME", (m_root / "user").c_str(), 1);
        setenv("XDG_DATA_HOME", (m_root / "user" / "share").c_str(), 1);
#endif
        m_options.gameFolder = m_root / "game";
        fs::create_directories(m_options.gameFolder);
    }
    void TearDown() override
    {
        SetPickClock(SystemPickClock());
        fs::remove_all(m_root);
    }
    fs::path Game(const char* name) const { return m_options.gameFolder / name; }

    const fs::path m_root = NewTempFolder("kivo-pick-");
    Options m_options;
};

// The names in the chooser's order, the count, and the pick at the generator's position
// in that order; the list is read from the game folder given, whatever the working directory.
TEST_F(PickSessionTest, AListGivesItsNamesInTheChoosersOrderTheCountAndTheDraw)
{
    std::string list;
    for (int i = 11; i >= 0; --i)
        list += "maps/Map" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".bsp\r\n";
    Write(Game("maplistdf.txt"), list);
    PickSession session(m_options);
    const PickSession::Pass pass = session.Next(true, Physics::Vq3);
    EXPECT_TRUE(pass.script.empty());
    EXPECT_TRUE(pass.refill);
    EXPECT_EQ(pass.message, nullptr);
    EXPECT_EQ(pass.status, "Mapcount: 12 ");
    ASSERT_EQ(session.Names()->size(), 12u);
    EXPECT_EQ((*session.Names())[0], "Map00");
    EXPECT_EQ((*session.Names())[11], "Map11");
    EXPECT_EQ(pass.pick, 32492 % 12);

    // The same bytes again: the chooser keeps what it holds.
    const PickSession::Pass again = session.Next(true, Physics::Vq3);
    EXPECT_FALSE(again.refill);
    EXPECT_EQ(again.status, "Mapcount: 12 ");
    // Other bytes: filled anew.
    Write(Game("maplistdf.txt"), "b\na\n");
    const PickSession::Pass changed = session.Next(true, Physics::Vq3);
    EXPECT_TRUE(changed.refill);
    EXPECT_EQ(Listed(*session.Names()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(changed.status, "Mapcount: 2 ");
}

// What a pass answers when there are no names to pick from.
TEST_F(PickSessionTest, AMissingOrEmptyListIsAnsweredWithTheBatchOrAMessage)
{
    PickSession session(m_options);
    const std::string installed = InstalledMapListBatch();  // Kivo's package may be on the machine
    PickSession::Pass pass = session.Next(true, Physics::Vq3);
    EXPECT_EQ(pass.script, installed);
    if (installed.empty())
        EXPECT_STREQ(pass.message, "missing maplist.bat");
    else
        EXPECT_EQ(pass.message, nullptr);

    Write(Game("maplist.bat"), "");
    pass = session.Next(true, Physics::Vq3);
    EXPECT_EQ(pass.script, "maplist.bat");
    EXPECT_TRUE(pass.listMissing);
    // The batch ran and made no list: the pass may not run it again.
    pass = session.Next(false, Physics::Vq3);
    EXPECT_TRUE(pass.script.empty());
    EXPECT_STREQ(pass.message, "can not open maplist");
    EXPECT_TRUE(pass.status.empty());

    Write(Game("maplistdf.txt"), "\nmaps/.bsp\n");
    pass = session.Next(true, Physics::Vq3);
    EXPECT_TRUE(pass.refill);
    EXPECT_STREQ(pass.message, "0 maps in maplist");
    EXPECT_TRUE(pass.status.empty());
    // A message in the chooser: the next pass fills it anew.
    Write(Game("maplistdf.txt"), "a\n");
    EXPECT_TRUE(session.Next(true, Physics::Vq3).refill);
    EXPECT_FALSE(session.Next(true, Physics::Vq3).refill);
}

// The list read ahead is taken by the first pass when it holds the same bytes, and
// passed over when the list changed meanwhile.
TEST_F(PickSessionTest, TheFirstPassTakesTheListReadAheadOnlyWhileItIsTheSame)
{
    for (const bool changed : {false, true}) {
        Write(Game("maplistdf.txt"), "c\nb\na\n");
        PickReadAhead ahead = PickReadAhead::Start(m_options);
        ahead.WaitForList();
        if (changed)
            Write(Game("maplistdf.txt"), "z\ny\n");
        PickSession session(m_options, std::move(ahead));
        const PickSession::Pass pass = session.Next(true, Physics::Vq3);
        EXPECT_EQ(Listed(*session.Names()), changed ? (std::vector<std::string>{"y", "z"})
                                                     : (std::vector<std::string>{"a", "b", "c"}));
        EXPECT_EQ(pass.status, changed ? "Mapcount: 2 " : "Mapcount: 3 ");
    }
}

// New maps only leaves out the maps finished in the physics asked for and draws no map
// twice in a round; with every map finished it says so and draws among all. Demos
// that come later are read without a pass waiting for them.
TEST_F(PickSessionTest, NewMapsOnlyDrawsAmongTheMapsNotFinishedInThatPhysics)
{
    Write(Game("defrag/demos/a[df.vq3]00.10.000(me).dm_68"), "");
    Write(Game("defrag/demos/c[df.cpm]00.10.000(me).dm_68"), "");
    // Written last, as by hand after the folders were there: an older list is behind them.
    Write(Game("maplistdf.txt"), "a\nb\nc\n");
    m_options.newMapsOnly = true;
    PickSession session(m_options);
    const auto pick = [&session](Physics physics, std::string& status) {
        const PickSession::Pass pass = session.Next(true, physics);
        status = pass.status;
        return pass.pickName.empty() ? std::string((*session.Names())[static_cast<size_t>(pass.pick)]) : pass.pickName;
    };
    std::string status;
    const std::string vq3 = pick(Physics::Vq3, status);
    EXPECT_NE(vq3, "a");
    EXPECT_EQ(status, "Mapcount: 3, new: 2 ");
    // CPM: c is finished there; what VQ3 drew is out of the round too (the draw is the
    // fair one: VQ3 drew b or c).
    const std::string cpm = pick(Physics::Cpm, status);
    EXPECT_NE(cpm, "c");
    EXPECT_NE(cpm, vq3);
    EXPECT_EQ(status, vq3 == "b" ? "Mapcount: 3, new: 1 " : "Mapcount: 3, new: 2 ");

    // New runs: the pass that finds the demos changed draws among the runs it knew
    // while they are read again on a thread of their own; the next takes the new ones.
    Write(Game("defrag/demos/b[df.vq3]00.10.000(me).dm_68"), "");
    Write(Game("defrag/demos/c[df.vq3]00.10.000(me).dm_68"), "");
    const std::string known = pick(Physics::Vq3, status);
    EXPECT_TRUE(known == "b" || known == "c") << known;
    EXPECT_NE(status, "Mapcount: 3, all finished ");
    session.WaitForDemos();
    pick(Physics::Vq3, status);
    EXPECT_EQ(status, "Mapcount: 3, all finished ");
    session.SetNewMapsOnly(false);
    EXPECT_EQ(pick(Physics::Vq3, status), (std::vector<std::string>{"a", "b", "c"})[32492 % 3]);
    EXPECT_EQ(status, "Mapcount: 3 ");
}
}  // namespace

namespace {

// A game folder whose archives describe their maps, listed by kivo-maplist itself.
class FilteredPickTest : public PickSessionTest {
protected:
    void MakeList(const std::string& extraDefi = {}, const std::vector<ZipEntry>& extraMaps = {})
    {
        std::vector<ZipEntry> entries = {{"maps/r1.bsp"}, {"maps/r2.bsp"}, {"maps/a1.bsp"}, {"maps/l1.bsp"},
                                         {"maps/t1.bsp"}, {"maps/dm1.bsp"}};
        entries.insert(entries.end(), extraMaps.begin(), extraMaps.end());
        entries.push_back({"scripts/maps.defi",
                           "{ map r1 style run vq3 1 cpm 1 }\n{ map R2 style \"run\" cpm \"1\" }\n"
                           "{ map a1 type accuracy vq3 1 }\n{ map l1 style level vq3 1 cpm 1 }\n"
                           "{ map t1 style training }\n" +
                               extraDefi,
                           8});
        Write(Game("defrag/maps.pk3"), MakeZip(entries));
        Write(Game("baseq3/pak0.pk3"), MakeZip({{"maps/q3dm1.bsp"}, {"scripts/arenas.txt", "{ map q3dm1 longname x }"}}));
        std::ostringstream out;
        std::ostringstream problems;
        ProgressReport progress;
        ASSERT_EQ(MakeMapList(m_options.gameFolder, progress, out, problems), 0) << problems.str();
    }
    // `picks` passes of `session` in `physics`: the maps drawn, and the last status.
    std::set<std::string> Draw(PickSession& session, Physics physics, int picks, std::string& status)
    {
        std::set<std::string> drawn;
        for (int i = 0; i < picks; ++i) {
            const PickSession::Pass pass = session.Next(true, physics);
            EXPECT_EQ(pass.message, nullptr);
            status = pass.status;
            drawn.insert(pass.pickName.empty() ? std::string((*session.Names())[static_cast<size_t>(pass.pick)])
                                               : pass.pickName);
        }
        return drawn;
    }
};

using Maps = std::set<std::string>;

TEST_F(FilteredPickTest, EachFilterDrawsOnlyAndAllTheMapsThatPassIt)
{
    MakeList();  // the .defi names R2, the archive holds maps/r2.bsp: one map
    Write(Game("defrag/demos/r1[df.vq3]00.10.000(me).dm_68"), "");
    const Maps all = {"a1", "dm1", "l1", "q3dm1", "r1", "r2", "t1"};
    const struct {
        const char* what;
        bool defragOnly, forPhysics;
        const char* style;
        bool newMapsOnly;
        Physics physics;
        Maps maps;           // what the picks draw among
        const char* status;  // what the status line adds
    } cases[] = {
        {"defrag maps", true, false, "", false, Physics::Vq3, {"a1", "l1", "r1", "r2", "t1"}, ", filtered: 5"},
        {"VQ3 maps (neither physics named: VQ3)", false, true, "", false, Physics::Vq3, {"a1", "l1", "r1", "t1"},
         ", filtered: 4"},
        {"CPM maps", false, true, "", false, Physics::Cpm, {"l1", "r1", "r2"}, ", filtered: 3"},
        {"run maps", false, false, "run", false, Physics::Vq3, {"r1", "r2"}, ", filtered: 2"},
        {"accuracy maps (type for style)", false, false, "accuracy", false, Physics::Cpm, {"a1"}, ", filtered: 1"},
        {"run maps for VQ3", true, true, "run", false, Physics::Vq3, {"r1"}, ", filtered: 1"},
        {"none passes: all maps", false, true, "accuracy", false, Physics::Cpm, all, ", no map passes the filters"},
        {"with New maps only: new run maps", false, false, "run", true, Physics::Vq3, {"r2"}, ", new: 1"},
        {"with New maps only, all that pass finished", false, true, "run", true, Physics::Vq3, {"r1"},
         ", all finished"},
        {"New maps only alone", false, false, "", true, Physics::Vq3, {"a1", "dm1", "l1", "q3dm1", "r2", "t1"},
         ", new: 6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_options.defragOnly = c.defragOnly;
        m_options.forPhysics = c.forPhysics;
        m_options.style = c.style;
        m_options.newMapsOnly = c.newMapsOnly;
        PickSession session(m_options);
        std::string status;
        // Enough picks to draw each map allowed (rounds of New maps only start again).
        EXPECT_EQ(Draw(session, c.physics, 120, status), c.maps);
        if (c.newMapsOnly && c.maps.size() > 1)
            EXPECT_EQ(status.substr(0, 16), "Mapcount: 7, new");
        else
            EXPECT_EQ(status, "Mapcount: 7" + std::string(c.status) + " ");
        EXPECT_EQ(session.CountText(c.physics), "Mapcount: 7" + std::string(c.status) + " ");
    }
}

// The filters turned on and off as the window menu does, and a maps file made again
// with the list: the next pass reads it anew.
TEST_F(FilteredPickTest, FiltersChangeAtOnceAndTheMapsFileIsReadAgainWhenItChanges)
{
    MakeList();
    PickSession session(m_options);
    std::string status;
    EXPECT_EQ(Draw(session, Physics::Vq3, 1, status).size(), 1u);
    EXPECT_EQ(status, "Mapcount: 7 ");
    EXPECT_FALSE(FairDrawApplies(session.Choices()));
    session.SetFilters(false, false, "level");
    EXPECT_TRUE(FairDrawApplies(session.Choices()));
    EXPECT_EQ(session.CountText(Physics::Vq3), "Mapcount: 7, filtered: 1 ");
    EXPECT_EQ(Draw(session, Physics::Vq3, 10, status), (Maps{"l1"}));
    ASSERT_NE(session.MapTable()->Find("L1"), nullptr);
    EXPECT_EQ(session.MapTable()->Find("L1")->style, "level");

    MakeList("{ map l2 style level }\n", {{"maps/l2.bsp"}});
    EXPECT_EQ(Draw(session, Physics::Vq3, 60, status), (Maps{"l1", "l2"}));
    EXPECT_EQ(status, "Mapcount: 8, filtered: 2 ");
    // A maps file that is gone describes no map: no map passes.
    fs::remove(Game("maplistdf.txt.maps"));
    Draw(session, Physics::Vq3, 1, status);
    EXPECT_EQ(status, "Mapcount: 8, no map passes the filters ");
    session.SetFilters(false, false, "");
    EXPECT_EQ(Draw(session, Physics::Vq3, 1, status).size(), 1u);
    EXPECT_EQ(status, "Mapcount: 8 ");
}

}  // namespace
