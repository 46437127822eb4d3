#include <gtest/gtest.h>

#include <filesystem>

#include "tests/dialog/game_folder.h"
#include "tests/dialog/harness.h"
#include "tests/unit/standin.h"

namespace fs = std::filesystem;

namespace {

void Choose(HWND dialog, int physicsId, int modeId)
{
    for (int id : {IDC_PHYSICS_VQ3, IDC_PHYSICS_CPM, IDC_MODE_DEFRAG, IDC_MODE_FREESTYLE, IDC_MODE_FASTCAPS})
        CheckDlgButton(dialog, id, id == physicsId || id == modeId ? BST_CHECKED : BST_UNCHECKED);
}

class StartMapTest : public testing::Test {
protected:
    void SetUp() override { standin::Install(fs::current_path()); }
    GameFolder m_folder;
    TestKivoDlg m_dlg;
};

TEST_F(StartMapTest, StartsTheGameWithTheLineOfEachPhysicsAndMode)
{
    GameFolder::Write("maplistdf.txt", "maps/cpm22 & co.bsp\n");
    const struct {
        int physics, mode;
        const char* line;
    } cases[] = {
        {IDC_PHYSICS_VQ3, IDC_MODE_DEFRAG, "quake3 +set fs_game defrag +map cpm22 & co"},
        {IDC_PHYSICS_CPM, IDC_MODE_DEFRAG, "quake3 +set fs_game defrag +df_promode 1 +map cpm22 & co"},
        {IDC_PHYSICS_VQ3, IDC_MODE_FREESTYLE, "quake3 +set fs_game defrag +devmap cpm22 & co +set df_gametype 2"},
        {IDC_PHYSICS_CPM, IDC_MODE_FREESTYLE,
         "quake3 +set fs_game defrag +df_promode 1 +devmap cpm22 & co +set df_gametype 2"},
    };
    m_dlg.Run({[&](HWND dialog) {
        size_t started = 0;
        for (const auto& c : cases) {
            Choose(dialog, c.physics, c.mode);
            Click(dialog, IDC_START_MAP);
            const auto runs = standin::WaitForRuns(fs::current_path(), ++started);
            ASSERT_EQ(runs.size(), started) << c.line;
            EXPECT_EQ(standin::CommandLineOf(runs.back()), c.line);
            EXPECT_TRUE(fs::equivalent(runs.back().cwd, fs::current_path()));
            // The controls show the choice read by the click.
            EXPECT_TRUE(IsChecked(dialog, c.physics));
            EXPECT_TRUE(IsChecked(dialog, c.mode));
        }
    }});
}

TEST_F(StartMapTest, TwoQuickClicksStartTwoGames)
{
    GameFolder::Write("maplistdf.txt", "maps/a.bsp\n");
    m_dlg.Run({[&](HWND dialog) {
        Click(dialog, IDC_START_MAP);
        Click(dialog, IDC_START_MAP);
        EXPECT_EQ(standin::WaitForRuns(fs::current_path(), 2).size(), 2u);
    }});
}

TEST_F(StartMapTest, FastCapsAndNoSelectionStartNothing)
{
    GameFolder::Write("maplistdf.txt", "maps/a.bsp\n");
    m_dlg.Run({[&](HWND dialog) {
        Choose(dialog, IDC_PHYSICS_VQ3, IDC_MODE_FASTCAPS);
        Click(dialog, IDC_START_MAP);
        EXPECT_EQ(m_dlg.m_nMode, 2);

        Choose(dialog, IDC_PHYSICS_VQ3, IDC_MODE_DEFRAG);
        SendMessageA(GetDlgItem(dialog, IDC_MAP_LIST), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        MessageBoxWatcher watcher;
        Click(dialog, IDC_START_MAP);
        EXPECT_TRUE(watcher.seen().shown);
        EXPECT_EQ(watcher.seen().icon, "stop");
        EXPECT_EQ(watcher.seen().caption, AfxGetApp()->m_strAppName.GetString());
        // A start that does happen afterwards, and is the only one: any start of the
        // two clicks before would have been on record by the time it is.
        SendMessageA(GetDlgItem(dialog, IDC_MAP_LIST), CB_SETCURSEL, 0, 0);
        Click(dialog, IDC_START_MAP);
        const auto runs = standin::WaitForRuns(fs::current_path(), 1);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(standin::CommandLineOf(runs[0]), "quake3 +set fs_game defrag +map a");
    }});
}

}  // namespace
