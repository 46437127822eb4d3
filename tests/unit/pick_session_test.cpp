// The pick session on its own, without a dialog or a display: what a pass answers
// for each state of the game folder's list, and the New maps only draw.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "maplist/batch.h"
#include "maplist/random_pick.h"
#include "pick/pick_session.h"
#include "tests/unit/temp_file.h"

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
