// Tests of Start Map through the main dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "launch/launcher.h"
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
        {IDC_PHYSICS_CPM, IDC_MODE_DEFRAG, "quake3 +set fs_game defrag +set df_promode 1 +map cpm22 & co"},
        {IDC_PHYSICS_VQ3, IDC_MODE_FREESTYLE, "quake3 +set fs_game defrag +devmap cpm22 & co +set df_gametype 2"},
        {IDC_PHYSICS_CPM, IDC_MODE_FREESTYLE,
         "quake3 +set fs_game defrag +set df_promode 1 +devmap cpm22 & co +set df_gametype 2"},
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
        // A launch thread either click started has ended, with the game it ran, by now.
        ASSERT_TRUE(LaunchThreadsEnded());
        EXPECT_TRUE(standin::Runs(fs::current_path()).empty());
        // A start that does happen afterwards, and is the only one: any start of the
        // two clicks before would have been on record by the time it is.
        SendMessageA(GetDlgItem(dialog, IDC_MAP_LIST), CB_SETCURSEL, 0, 0);
        Click(dialog, IDC_START_MAP);
        const auto runs = standin::WaitForRuns(fs::current_path(), 1);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(standin::CommandLineOf(runs[0]), "quake3 +set fs_game defrag +map a");
    }});
}

// With no game to start, or one that cannot start, each click on Start Map
// gives one box over the dialog saying why and how to name the game, its
// folder's name whole whatever its language.
TEST(StartMapWithoutAGame, SaysWhyInABox)
{
    const std::string exe = standin::ExecutableSuffix();
    const struct {
        const char* what;
        std::string quake3;  // the bytes of a quake3 in the game folder; empty: none
        std::vector<std::string> said;
    } cases[] = {
        {"no game anywhere", "",
         {"Kivo found no game to start. It looked for quake3" + exe + ", oDFe.x64" + exe,
          "\xd0\x9a\xd0\xb2\xd0\xb5\xd0\xb9\xd0\xba 3) and along the search path",
          "\"Choose the game...\" in the window menu", "--game PROGRAM"}},
        // Binary data of no system's: a text without #! would run as a script of /bin/sh.
        {"a quake3 that is no program", std::string("\x7f" "ELF\0\0\0 no program of this system\n", 34),
         {"Kivo could not start the game ", "quake3" + exe + ": ", "\"Choose the game...\" in the window menu",
          "--game PROGRAM"}},
    };
    const char* path = std::getenv("PATH");
    const std::string previousPath = path != nullptr ? path : "";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolder folder;
        const fs::path named = fs::u8path("\xd0\x9a\xd0\xb2\xd0\xb5\xd0\xb9\xd0\xba 3");  // "Квейк 3"
        fs::create_directory(named);
        fs::current_path(named);
        GameFolder::Write("maplistdf.txt", "maps/run01.bsp\n");
        if (!c.quake3.empty()) {
            GameFolder::Write(("quake3" + exe).c_str(), c.quake3);
            fs::permissions("quake3" + exe, fs::perms::owner_all);
        }
        // Nothing along the search path either.
#ifdef _WIN32
        _putenv_s("PATH", (fs::current_path() / "nothing").string().c_str());
#else
        setenv("PATH", (fs::current_path() / "nothing").c_str(), 1);
#endif
        std::unique_ptr<MessageBoxWatcher> watcher;
        std::string text;
        std::vector<Step> steps{[&](HWND dialog) {
            watcher = std::make_unique<MessageBoxWatcher>(nullptr, IDOK, [&text](HWND box) {
                text = BoxText(box);
                return true;
            });
            Click(dialog, IDC_START_MAP);
        }};
        // The box comes from the launch thread through the dialog's messages: wait between steps.
        for (int i = 0; i < 800; ++i)
            steps.push_back([&](HWND) {
                if (!watcher->seen().shown && FindMessageBox() == nullptr)
                    Sleep(25);
            });
        TestKivoDlg dlg;
        dlg.Run(steps);
#ifdef _WIN32
        _putenv_s("PATH", previousPath.c_str());
#else
        setenv("PATH", previousPath.c_str(), 1);
#endif
        ASSERT_TRUE(watcher->seen().shown);
        EXPECT_EQ(watcher->seen().caption, "Kivo");
        EXPECT_EQ(watcher->seen().icon, "exclamation");
        // In the said order: the player's way (the window menu) before the command line's.
        size_t at = 0;
        for (const std::string& part : c.said) {
            EXPECT_NE(text.find(part, at), std::string::npos) << part << "\n" << text;
            at = std::max(at, text.find(part, at));
        }
        EXPECT_EQ(text.find('`'), std::string::npos) << text;
        EXPECT_EQ(text.find("kivo:"), std::string::npos) << text;
        EXPECT_TRUE(standin::Runs(fs::current_path()).empty());
    }
}

// A launcher of its own, for a named game that is gone: each launch's failure is posted
// to the window it was started from and taken there once, in turn, with the game's name.
constexpr UINT WM_TEST_FAILED = WM_APP + 0x200;

class FailureCountingDlg : public TestKivoDlg {
public:
    int failures = 0;

protected:
    LRESULT OnFailed(WPARAM, LPARAM)
    {
        ++failures;
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(FailureCountingDlg, TestKivoDlg)
    ON_MESSAGE(WM_TEST_FAILED, &FailureCountingDlg::OnFailed)
END_MESSAGE_MAP()

TEST(StartMapLauncher, HandsEachFailureToItsWindowOnce)
{
    GameFolder folder;
    const std::string gone = (fs::current_path() / "gone").string();
    Launcher launcher(gone, fs::current_path(), WM_TEST_FAILED);
    FailureCountingDlg dlg;
    dlg.Run({[&](HWND dialog) {
                 ASSERT_TRUE(launcher.Start(dialog, {"+map", "one"}));
                 ASSERT_TRUE(launcher.Start(dialog, {"+map", "two"}));
                 ASSERT_TRUE(LaunchThreadsEnded());
             },
             [&](HWND) {
                 // What the threads posted has arrived by the next step.
                 EXPECT_EQ(dlg.failures, 2);
                 std::string text;
                 for (int i = 0; i < 2; ++i) {
                     ASSERT_TRUE(launcher.TakeFailure(text)) << i;
                     EXPECT_NE(text.find("Kivo found no game to start. It looked for " + gone +
                                         ", the game named with --game or KIVO_GAME."),
                               std::string::npos)
                         << text;
                 }
                 EXPECT_FALSE(launcher.TakeFailure(text));
             }});
}

}  // namespace
