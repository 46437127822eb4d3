// "Show the map" without the dialog: kivo-maplist's record of archives the test makes,
// the player's demos and the levelshots, as the worker answers each selection.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <sstream>

#include "maker/map_list.h"
#include "picture/map_show.h"
#include "tests/unit/maker_fixture.h"
#include "tests/unit/picture_maker.h"
#include "tests/unit/zip_maker.h"

namespace fs = std::filesystem;

namespace {

// Runs the path from archives on disk to what is shown for a selected map. The fixture builds a
// small game folder, lets MakeMapList record it, loads the record into a shared table and starts a
// worker on the folder. A test calls Show, which returns a serial, waits until the worker's
// callback has put that serial into the set guarded by the mutex, and then collects the answer
// with Take. The last two tests do without the worker: they check which levelshots get recorded
// and that OpenArena's decode.
class MapShowTest : public ScratchFolderTest {
protected:
    void SetUp() override
    {
        // Runs before the next line uses m_root.
        ScratchFolderTest::SetUp();
        m_game = m_root / "game";
        // Levelshots in each format; redrun's in another archive than its map, which
        // the game searches after it.
        WriteFile(m_game / "defrag/maps.pk3",
                  MakeZip({{"maps/redrun.bsp"},
                           {"maps/cpmonly.bsp"},
                           {"maps/dm1.bsp"},
                           {"maps/bare.bsp"},
                           {"maps/broken.bsp"},
                           {"scripts/runs.defi",
                            "{ map \"redrun\" longname \"^1Red ^7Run\" author \"^2Map^7per\" style \"run\" vq3 \"1\" "
                            "cpm \"1\" }\n{ MAP \"cpmonly\" Style \"accuracy\" cpm \"1\" }\n"
                            "{ map \"broken\" longname \"Broken\" }",
                            8},
                           {"scripts/arenas.txt", "{ map \"dm1\" longname \"Death Hall\" type \"ffa\" }"},
                           {"levelshots/cpmonly.tga", MakePicture(PictureFormat::TgaRle, 32, 32), 8},
                           {"levelshots/dm1.png", MakePicture(PictureFormat::Png, 64, 16)},
                           {"levelshots/broken.jpg", "not a picture"}}));
        WriteFile(m_game / "defrag/zz-shots.pk3",
                  MakeZip({{"levelshots/redrun.jpg", MakePicture(PictureFormat::Jpeg, 64, 32), 8}}));
        // The player's finished runs: the best of each physics counts, any mode.
        for (const char* demo :
             {"redrun[df.vq3]00.34.488(me)", "redrun[df.vq3]01.02.000(me)", "redrun[mdf.cpm]00.29.001(me.de)",
              "cpmonly_df.cpm_12.05.020_me_", "dm1[df.vq3]nodemo"})
            WriteFile(m_game / "defrag/demos" / (std::string(demo) + ".dm_68"), "");
        ProgressReport silent;
        std::ostringstream out;
        std::ostringstream problems;
        // A fatal failure here leaves SetUp before the worker exists. GoogleTest then skips the
        // test body, and TearDown copes because resetting an empty optional does nothing.
        ASSERT_EQ(MakeMapList(m_game, silent, out, problems), 0) << problems.str();
        ReadTable();
        // Pictures are to fit a box of 40 by 40. The callback can run on a thread other than the
        // test's, so it takes the lock before touching the set. Recording the serial, and not just
        // notifying, means an answer that arrives before the test starts waiting is not lost.
        m_worker.emplace(m_game, "", 40, 40, [this](unsigned serial) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ready.insert(serial);
            m_readyChanged.notify_all();
        });
    }
    void TearDown() override
    {
        // Must come before the base class tears down: the worker was given the game folder and its
        // callback uses this fixture's members.
        m_worker.reset();
        ScratchFolderTest::TearDown();
    }

    // The maps file kivo-maplist wrote, as the pick session reads it.
    void ReadTable()
    {
        // Builds a fresh table and leaves the current one alone. Selections already asked for
        // share the old one, and changing it in place would alter it under them.
        auto table = std::make_shared<MapInfoTable>();
        std::string error;
        // On failure this returns from ReadTable alone, with m_table still pointing at the earlier
        // table.
        ASSERT_TRUE(table->Read(m_game / kMapInfoFile, error)) << error;
        m_table = std::move(table);
    }

    // Waits until the worker says the answer to `serial` is there.
    bool WaitForAnswer(unsigned serial)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate is checked before the first sleep and after each wake-up, so early answers
        // and spurious wake-ups are both handled. The 30 seconds turn an answer that does not come
        // into a failed test instead of a hang.
        return m_readyChanged.wait_for(lock, std::chrono::seconds(30), [&] { return m_ready.count(serial) != 0; });
    }
    MapShown ShowAndWait(const std::string& map, Physics physics)
    {
        const unsigned serial = m_worker->Show(map, physics, m_table);
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(WaitForAnswer(serial)) << map;
        std::optional<MapShown> shown = m_worker->Take(serial);
        EXPECT_TRUE(shown.has_value()) << map;
        // Without an answer the caller gets an empty MapShown. Its comparisons then fail normally,
        // and no empty optional is dereferenced.
        return shown ? std::move(*shown) : MapShown();
    }

    std::filesystem::path m_game;
    std::mutex m_mutex;
    std::condition_variable m_readyChanged;
    // Serials answered so far, guarded by m_mutex. They are not removed, so waiting for the same
    // one again returns at once.
    std::set<unsigned> m_ready;
    std::shared_ptr<const MapInfoTable> m_table;
    // Declared last and therefore destroyed first, while the mutex, condition variable and set its
    // callback uses still exist.
    std::optional<MapShowWorker> m_worker;
};

TEST_F(MapShowTest, EachMapShowsItsRecordBestTimeAndLevelshot)
{
    const struct {
        const char* map;
        Physics physics;
        const char* name;
        const char* kind;
        // Of redrun's VQ3 demos, 34.488 beats 1:02.000, and the mdf.cpm demo supplies the CPM
        // time. The form with underscores is read as well, as cpmonly's 12:05.020 shows. The demo
        // of dm1 carries no time, so the map counts as not finished.
        const char* time;
        // The shape is kept and small pictures are enlarged: 64 by 32 becomes 40 by 20, 64 by 16
        // becomes 40 by 10, and 32 by 32 fills the box.
        int width, height;  // the picture fitted to 40 by 40; 0: the logo stays
        const char* problem;
    } cases[] = {
        {"redrun", Physics::Vq3, "Red Run, by Mapper", "Style: run, physics: VQ3 and CPM",
         "Your best time in VQ3: 0:34.488", 40, 20, ""},
        {"REDRUN", Physics::Cpm, "Red Run, by Mapper", "Style: run, physics: VQ3 and CPM",
         "Your best time in CPM: 0:29.001", 40, 20, ""},
        {"cpmonly", Physics::Cpm, "cpmonly", "Style: accuracy, physics: CPM", "Your best time in CPM: 12:05.020", 40,
         40, ""},
        {"cpmonly", Physics::Vq3, "cpmonly", "Style: accuracy, physics: CPM", "Your best time in VQ3: not finished", 40,
         40, ""},
        {"dm1", Physics::Vq3, "Death Hall", "Not a defrag map: no .defi in its archive",
         "Your best time in VQ3: not finished", 40, 10, ""},
        {"bare", Physics::Vq3, "bare", "Not a defrag map: no .defi in its archive",
         "Your best time in VQ3: not finished", 0, 0, ""},
        {"broken", Physics::Vq3, "Broken", "Style: not given, physics: VQ3", "Your best time in VQ3: not finished", 0,
         0, "not a JPEG, PNG or TGA picture"},
        {"unlisted", Physics::Vq3, "unlisted", "Nothing recorded of this map: update the map list",
         "Your best time in VQ3: not finished", 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.map);
        const MapShown shown = ShowAndWait(c.map, c.physics);
        EXPECT_EQ(shown.texts.name, c.name);
        EXPECT_EQ(shown.texts.kind, c.kind);
        EXPECT_EQ(shown.texts.time, c.time);
        EXPECT_EQ(shown.picture.has_value(), c.width != 0) << shown.problem;
        if (shown.picture) {
            EXPECT_EQ(shown.picture->width, c.width);
            EXPECT_EQ(shown.picture->height, c.height);
        }
        // An empty expectation is found in any text, so this line proves nothing for the cases
        // without a problem. The next one does, by requiring the two to be empty together.
        EXPECT_NE(shown.problem.find(c.problem), std::string::npos) << shown.problem;
        EXPECT_EQ(shown.problem.empty(), *c.problem == '\0') << shown.problem;
    }
}

TEST_F(MapShowTest, TheNewestSelectionWinsAndEachAnswerIsTakenOnce)
{
    // Not waited for, so the second request may arrive before, during or after the work on this
    // one. The checks below must hold in all three cases.
    const unsigned first = m_worker->Show("redrun", Physics::Vq3, m_table);
    const unsigned second = m_worker->Show("dm1", Physics::Vq3, m_table);
    EXPECT_NE(first, second);
    // The older one is never shown, whether or not it was answered before the newer was asked.
    EXPECT_FALSE(m_worker->Take(first).has_value());
    ASSERT_TRUE(WaitForAnswer(second));
    // Asked again once the newer answer is there, in case the older one was finished in the
    // meantime.
    EXPECT_FALSE(m_worker->Take(first).has_value());
    const std::optional<MapShown> shown = m_worker->Take(second);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->texts.name, "Death Hall");
    // Taking an answer removes it, so a repeated notice for the same serial cannot show it twice.
    EXPECT_FALSE(m_worker->Take(second).has_value());
    // An answer there before a newer selection is not shown either.
    const unsigned answered = m_worker->Show("redrun", Physics::Vq3, m_table);
    // Waiting first makes sure the answer is finished and not yet taken when the newer selection
    // replaces it.
    ASSERT_TRUE(WaitForAnswer(answered));
    EXPECT_EQ(ShowAndWait("bare", Physics::Vq3).texts.name, "bare");
    EXPECT_FALSE(m_worker->Take(answered).has_value());
    // An empty name (a message selected) drops what was on its way.
    const unsigned dropped = m_worker->Show("redrun", Physics::Vq3, m_table);
    ASSERT_TRUE(WaitForAnswer(dropped));
    // The returned serial is not needed. The call matters because it becomes the newest selection
    // and so voids the finished answer.
    m_worker->Show("", Physics::Vq3, m_table);
    EXPECT_FALSE(m_worker->Take(dropped).has_value());
}

TEST_F(MapShowTest, EachSelectionTakesTheTableItIsAskedWithAndTheDemosAsTheyAreNow)
{
    EXPECT_EQ(ShowAndWait("bare", Physics::Vq3).texts.kind, "Not a defrag map: no .defi in its archive");
    // Holds just a .defi. The map itself is still the one in maps.pk3, so the list stays the same
    // while the record of bare gains a long name.
    WriteFile(m_game / "defrag/bare.pk3", MakeZip({{"scripts/bare.defi", "{ map \"bare\" longname \"Bare\" }"}}));
    WriteFile(m_game / "defrag/demos/bare[df.vq3]00.01.000(me).dm_68", "");
    ProgressReport silent;
    std::ostringstream out;
    std::ostringstream problems;
    ASSERT_EQ(MakeMapList(m_game, silent, out, problems), 0) << problems.str();
    EXPECT_EQ(ShowAndWait("bare", Physics::Vq3).texts.name, "bare");  // the table it was asked with
    // The new record reaches the worker through the table passed to the next Show. The worker
    // itself is not restarted.
    ReadTable();
    const MapShown shown = ShowAndWait("bare", Physics::Vq3);
    EXPECT_EQ(shown.texts.name, "Bare");
    // The demo was written after the worker had started, so its time can appear only if the demos
    // are looked up later than that.
    EXPECT_EQ(shown.texts.time, "Your best time in VQ3: 0:01.000");
}

// kivo-maplist records no levelshot Kivo could not read out of its archive, and says
// why: another copy the map has is taken instead.
TEST_F(ScratchFolderTest, TheMakerPassesOverLevelshotsThatCannotBeReadWithTheReason)
{
    const fs::path game = m_root / "game";
    const std::string jpeg = MakePicture(PictureFormat::Jpeg, 16, 16);
    // The TGA would be taken before the JPEG if it could be unpacked; its method 14 rules it out
    // before its contents matter. The name ending in a slash is how a zip marks a folder, even
    // when it looks like a picture's name.
    WriteFile(game / "defrag/maps.pk3", MakeZip({{"maps/packed.bsp"},
                                                 {"maps/folder.bsp"},
                                                 {"levelshots/packed.tga", jpeg, 14},  // LZMA
                                                 {"levelshots/packed.jpg", jpeg},
                                                 {"levelshots/folder.jpg/", ""}}));
    ProgressReport silent;
    std::ostringstream out;
    std::ostringstream problems;
    EXPECT_EQ(MakeMapList(game, silent, out, problems), 0) << problems.str();
    const std::string said = problems.str();
    EXPECT_NE(said.find("\"levelshots/packed.tga\": levelshot passed over: packed by method 14 (LZMA)"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("\"levelshots/folder.jpg/\": passed over: a folder, not a levelshot"), std::string::npos)
        << said;
    MapInfoTable table;
    std::string error;
    ASSERT_TRUE(table.Read(game / kMapInfoFile, error)) << error;
    ASSERT_NE(table.Find("packed"), nullptr);
    EXPECT_EQ(table.Find("packed")->shotEntry, "levelshots/packed.jpg");
    ASSERT_NE(table.Find("folder"), nullptr);
    // The map keeps its row when its one levelshot is passed over. Just the levelshot column stays
    // empty.
    EXPECT_EQ(table.Find("folder")->shotEntry, "");
}

// OpenArena's own archives (Debian's openarena-data): every levelshot kivo-maplist
// records of its maps, JPEG and TGA as the game ships them, decodes and fits.
TEST_F(ScratchFolderTest, EveryOpenArenaLevelshotDecodes)
{
    const fs::path game = m_root / "game";
    if (!MakeOpenArenaGame(game))
        GTEST_SKIP() << "OpenArena's data (Debian's openarena-data) is not installed";
    ProgressReport silent;
    std::ostringstream out;
    std::ostringstream problems;
    ASSERT_EQ(MakeMapList(game, silent, out, problems), 0) << problems.str();
    MapInfoTable table;
    std::string error;
    ASSERT_TRUE(table.Read(game / kMapInfoFile, error)) << error;
    std::istringstream list(ReadFile(game / "maplistdf.txt"));
    int shots = 0;
    std::set<std::string> formats;
    for (std::string line; std::getline(list, line);) {
        // For "maps/aggressor.bsp", ".bsp" is at 14, and 14 - 5 = 9 characters give "aggressor".
        const std::string map = line.substr(5, line.find(".bsp") - 5);  // "maps/NAME.bsp"
        const MapInfo* info = table.Find(map);
        ASSERT_NE(info, nullptr) << map;
        if (info->shotEntry.empty())
            continue;
        ++shots;
        // Keeps the extension with its dot and its case, so the comparison at the end would also
        // reveal an unexpected spelling such as ".JPG".
        formats.insert(info->shotEntry.substr(info->shotEntry.rfind('.')));
        Picture picture;
        std::string problem;
        EXPECT_TRUE(LoadLevelshot(game, info->shotArchive, info->shotEntry, 153, 112, picture, problem))
            << map << ": " << problem;
        // A fitted picture must touch the 153 by 112 box on at least one side. A 4:3 shot is
        // limited by height and comes out about 149 by 112, a square one as 112 by 112.
        EXPECT_TRUE(picture.width == 153 || picture.height == 112) << map;
    }
    EXPECT_GE(shots, 50);  // of its 58 maps
    // Both formats must have occurred. Otherwise the loop could pass with one of the two decoders
    // untried.
    EXPECT_EQ(formats, (std::set<std::string>{".jpg", ".tga"}));
}

}  // namespace
