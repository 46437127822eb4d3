// Tests of "Choose the game..." through the main dialog, with the file chooser answered
// by the test: the choice checked, remembered and run by Start Map, and Start Map's box
// that offers to choose the game when none started.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "tests/dialog/game_folder.h"
#include "tests/dialog/harness.h"
#include "tests/unit/standin.h"

namespace fs = std::filesystem;

namespace {

const std::string kExe = standin::ExecutableSuffix();

// What the window menu remembered is forgotten: each test starts with nothing chosen.
void ForgetChoices()
{
#ifdef _WIN32
    RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\" + std::string(AfxGetApp()->m_strProfileName.GetString())).c_str());
#else
    fs::remove_all(fs::path(std::getenv("XDG_CONFIG_HOME")) / "kivo");
#endif
}

// Whether anything at all was remembered for the user.
bool AnythingRemembered()
{
#ifdef _WIN32
    HKEY key = nullptr;
    const std::string path = "Software\\" + std::string(AfxGetApp()->m_strProfileName.GetString());
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
#else
    return fs::exists(fs::path(std::getenv("XDG_CONFIG_HOME")) / "kivo");
#endif
}

// The dialog with the file chooser answered by the test: `answers` in turn (none left:
// cancelled), each after `beforeAnswer` ran with it; `openedIn` has the folder each was
// opened in.
class ChoosingDlg : public TestKivoDlg {
public:
    using TestKivoDlg::TestKivoDlg;
    std::vector<std::string> answers;
    std::vector<std::string> openedIn;
    std::function<void(const std::string& answer)> beforeAnswer;

protected:
    std::string ShowGameChooser(const std::string& folder) override
    {
        openedIn.push_back(folder);
        if (openedIn.size() > answers.size())
            return {};
        const std::string& answer = answers[openedIn.size() - 1];
        if (beforeAnswer)
            beforeAnswer(answer);
        return answer;
    }
};

// Every box the dialog shows, answered with `answer` and recorded in turn.
class Boxes {
public:
    explicit Boxes(int answer = IDOK) : m_answer(answer) { Next(); }
    // Ready for the next box; the one before is recorded.
    void Next()
    {
        if (m_watcher != nullptr && m_watcher->seen().shown)
            m_seen.push_back(m_watcher->seen());
        m_watcher.reset();
        m_watcher = std::make_unique<MessageBoxWatcher>(nullptr, m_answer);
    }
    bool Open() const { return m_watcher->seen().shown || FindMessageBox() != nullptr; }
    const std::vector<SeenMessageBox>& Seen()
    {
        Next();
        return m_seen;
    }

private:
    int m_answer;
    std::unique_ptr<MessageBoxWatcher> m_watcher;
    std::vector<SeenMessageBox> m_seen;
};

// The steps of a launch's box: the first step, then waits while no box is up yet (it
// comes from the launch thread through the dialog's messages), ten seconds at most.
std::vector<Step> UntilABox(Step first, const Boxes& boxes)
{
    std::vector<Step> steps{std::move(first)};
    for (int i = 0; i < 400; ++i)
        steps.push_back([&boxes](HWND) {
            if (!boxes.Open())
                Sleep(25);
        });
    return steps;
}

// A game folder with one map, nothing remembered, and no game along the search path;
// `engines` beside the list holds the test's own.
class ChooseGameTest : public testing::Test {
protected:
    void SetUp() override
    {
        ForgetChoices();
        GameFolder::Write("maplistdf.txt", "maps/run01.bsp\n");
        fs::create_directory(m_engines);
        const char* path = std::getenv("PATH");
        m_path = path != nullptr ? path : "";
        SetPath((fs::current_path() / "nothing").string());
    }
    void TearDown() override
    {
        SetPath(m_path);
        ForgetChoices();
    }
    static void SetPath(const std::string& value)
    {
#ifdef _WIN32
        _putenv_s("PATH", value.c_str());
#else
        setenv("PATH", value.c_str(), 1);
#endif
    }
    // The stand-in under `name` in the engines' folder; its path.
    std::string Engine(const std::string& name) const
    {
        standin::Install(m_engines, name);
        return (m_engines / (name + kExe)).u8string();
    }

    GameFolder m_folder;
    const fs::path m_engines = fs::current_path() / "engines";
    std::string m_path;
};

TEST_F(ChooseGameTest, TheWindowMenuChoosesTheGameThatStartMapRunsFromThenOnAndRemembersIt)
{
    // A game the lookup finds, which the choice comes before.
    standin::Install(fs::current_path());
    const std::string custom = Engine("custom");
    ChoosingDlg dlg;
    dlg.Run({[&](HWND dialog) {
                 EXPECT_EQ(StatusText(dialog, 0), "Kivo");
                 // Cancelled: nothing changes, nothing is written.
                 SendMessageA(dialog, WM_SYSCOMMAND, IDM_CHOOSE_GAME, 0);
                 ASSERT_EQ(dlg.openedIn.size(), 1u);
                 EXPECT_TRUE(fs::equivalent(fs::u8path(dlg.openedIn[0]), fs::current_path()));
                 EXPECT_EQ(StatusText(dialog, 0), "Kivo");
                 EXPECT_FALSE(AnythingRemembered());

                 dlg.answers = {"", custom};  // "" stands for the cancel above
                 SendMessageA(dialog, WM_SYSCOMMAND, IDM_CHOOSE_GAME, 0);
                 EXPECT_EQ(dlg.openedIn.size(), 2u);
                 EXPECT_EQ(StatusText(dialog, 0), "Game: custom" + kExe);
                 EXPECT_EQ(Settings::Load().Value(kGameSetting), custom);
                 Click(dialog, IDC_START_MAP);
             },
             [&](HWND) {
                 const auto runs = standin::WaitForRuns(fs::current_path(), 1);
                 ASSERT_EQ(runs.size(), 1u);
                 EXPECT_TRUE(fs::equivalent(runs[0].argv0, fs::u8path(custom))) << runs[0].argv0;
                 EXPECT_EQ(standin::CommandLineOf(runs[0]), "quake3 +set fs_game defrag +map run01");
                 EXPECT_TRUE(fs::equivalent(runs[0].cwd, fs::current_path()));
             }});
    ASSERT_TRUE(LaunchThreadsEnded());

    // The next start: the remembered game, said on the status line and run.
    Options options = OptionsHere();
    AddRememberedChoices(options);
    EXPECT_EQ(options.chosenGame, custom);
    ChoosingDlg next(options);
    next.Run({[&](HWND dialog) {
                  EXPECT_EQ(StatusText(dialog, 0), "Game: custom" + kExe);
                  Click(dialog, IDC_START_MAP);
              },
              [&](HWND) {
                  const auto runs = standin::WaitForRuns(fs::current_path(), 2);
                  ASSERT_EQ(runs.size(), 2u);
                  EXPECT_TRUE(fs::equivalent(runs[1].argv0, fs::u8path(custom))) << runs[1].argv0;
              }});
    EXPECT_TRUE(next.openedIn.empty());
    ASSERT_TRUE(LaunchThreadsEnded());
}

// Each file that cannot be the game is said in a box with why, and the chooser opens
// again where it is, until a program is chosen; nothing is kept meanwhile.
TEST_F(ChooseGameTest, AChoiceThatCannotBeTheGameIsSaidAndTheChooserOpensAgain)
{
    const std::string custom = Engine("custom");
    fs::create_directory(m_engines / "folder");
    const std::string folder = (m_engines / "folder").u8string();
    const std::string gone = (m_engines / ("gone" + kExe)).u8string();
#ifdef _WIN32
    const std::string notProgram = (m_engines / "start.bat").u8string();
    GameFolder::Write("engines/start.bat", "@custom.exe %*\r\n");
    const std::string why = "it is a batch file. Choose the game's program itself (.exe)";
#else
    const std::string notProgram = (m_engines / "custom.sh").u8string();
    GameFolder::Write("engines/custom.sh", "#!/bin/sh\n");
    const std::string why = "it is not marked as a program.";
#endif
    ChoosingDlg dlg;
    Boxes boxes;
    dlg.answers = {folder, gone, notProgram, custom};
    dlg.beforeAnswer = [&](const std::string&) {
        EXPECT_FALSE(AnythingRemembered());
        boxes.Next();
    };
    dlg.Run({[&](HWND dialog) { SendMessageA(dialog, WM_SYSCOMMAND, IDM_CHOOSE_GAME, 0); }});
    const std::vector<SeenMessageBox>& seen = boxes.Seen();
    ASSERT_EQ(seen.size(), 3u);
    const struct {
        std::string file;
        std::string why;
    } said[] = {
        {folder, "it is a folder: choose the game's program in it."}, {gone, "it is not there."}, {notProgram, why}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(seen[i].text.rfind("Kivo cannot start " + said[i].file + " as the game: " + said[i].why, 0), 0u)
            << seen[i].text;
        EXPECT_EQ(seen[i].icon, "exclamation");
        EXPECT_EQ(seen[i].caption, AfxGetApp()->m_strAppName.GetString());
    }
    // In the game folder first, then in the folder chosen, then where each file was.
    ASSERT_EQ(dlg.openedIn.size(), 4u);
    const fs::path folders[] = {fs::current_path(), m_engines / "folder", m_engines, m_engines};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(fs::equivalent(fs::u8path(dlg.openedIn[i]), folders[i])) << dlg.openedIn[i];
    EXPECT_EQ(Settings::Load().Value(kGameSetting), custom);
}

// No game found: the box says why and asks whether to choose the game's program now; yes
// opens the chooser, and the game chosen starts on the map that was asked for. No leaves
// everything as it was.
TEST_F(ChooseGameTest, StartMapWithoutAGameOffersToChooseItAndStartsTheChoice)
{
    const std::string custom = Engine("custom");
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "yes" : "no");
        ChoosingDlg dlg;
        dlg.answers = {custom};
        Boxes boxes(answer);
        dlg.Run(UntilABox(
            [&](HWND dialog) {
                // FreeStyle, which the game chosen then starts in.
                CheckDlgButton(dialog, IDC_MODE_FREESTYLE, BST_CHECKED);
                CheckDlgButton(dialog, IDC_MODE_DEFRAG, BST_UNCHECKED);
                Click(dialog, IDC_START_MAP);
            },
            boxes));
        ASSERT_TRUE(LaunchThreadsEnded());
        const std::vector<SeenMessageBox>& seen = boxes.Seen();
        ASSERT_EQ(seen.size(), 1u);
        const std::string& text = seen[0].text;
        EXPECT_EQ(text.rfind("Kivo found no game to start. It looked for quake3" + kExe, 0), 0u) << text;
        // The way in the window first, the command line's after it.
        const size_t question = text.find("\n\nChoose the game's program now?");
        EXPECT_NE(question, std::string::npos) << text;
        EXPECT_GT(text.find("--game PROGRAM"), question) << text;
        EXPECT_GT(text.find("KIVO_GAME"), question) << text;
        EXPECT_EQ(seen[0].icon, "exclamation");
        if (answer == IDNO) {
            EXPECT_TRUE(dlg.openedIn.empty());
            EXPECT_TRUE(standin::Runs(fs::current_path()).empty());
            EXPECT_FALSE(AnythingRemembered());
            continue;
        }
        ASSERT_EQ(dlg.openedIn.size(), 1u);
        const auto runs = standin::WaitForRuns(fs::current_path(), 1);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_TRUE(fs::equivalent(runs[0].argv0, fs::u8path(custom))) << runs[0].argv0;
        EXPECT_EQ(standin::CommandLineOf(runs[0]), "quake3 +set fs_game defrag +devmap run01 +set df_gametype 2");
        EXPECT_EQ(Settings::Load().Value(kGameSetting), custom);
    }
}

// A remembered game that is gone: Start Map says so and offers to choose again; the game
// named on the command line comes before the remembered one, and a choice made in the
// window, the player's latest, before both.
TEST_F(ChooseGameTest, ARememberedGameThatIsGoneIsSaidAndTheNamedGameComesBeforeIt)
{
    const std::string gone = (m_engines / ("moved" + kExe)).u8string();
    const std::string custom = Engine("custom");
    const std::string named = Engine("named");
    Options options = OptionsHere();
    options.chosenGame = gone;
    {
        ChoosingDlg dlg(options);
        dlg.answers = {custom};
        Boxes boxes(IDYES);
        dlg.Run(UntilABox(
            [&](HWND dialog) {
                EXPECT_EQ(StatusText(dialog, 0), "Game: moved" + kExe);
                Click(dialog, IDC_START_MAP);
            },
            boxes));
        ASSERT_TRUE(LaunchThreadsEnded());
        const std::vector<SeenMessageBox>& seen = boxes.Seen();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].text.rfind("Kivo found no game to start. It looked for " + gone +
                                         ", the game you chose in Kivo, which is not there any more",
                                     0),
                  0u)
            << seen[0].text;
        EXPECT_NE(seen[0].text.find("Choose the game's program now?"), std::string::npos);
        ASSERT_EQ(standin::WaitForRuns(fs::current_path(), 1).size(), 1u);
        EXPECT_TRUE(fs::equivalent(standin::Runs(fs::current_path())[0].argv0, fs::u8path(custom)));
    }
    options.game = named;
    ChoosingDlg dlg(options);
    dlg.answers = {custom};
    dlg.Run({[&](HWND dialog) {
                 EXPECT_EQ(StatusText(dialog, 0), "Kivo");  // the named game is no choice
                 Click(dialog, IDC_START_MAP);
             },
             [&](HWND dialog) {
                 const auto runs = standin::WaitForRuns(fs::current_path(), 2);
                 ASSERT_EQ(runs.size(), 2u);
                 EXPECT_TRUE(fs::equivalent(runs[1].argv0, fs::u8path(named))) << runs[1].argv0;
                 SendMessageA(dialog, WM_SYSCOMMAND, IDM_CHOOSE_GAME, 0);
                 EXPECT_EQ(StatusText(dialog, 0), "Game: custom" + kExe);
                 Click(dialog, IDC_START_MAP);
             },
             [&](HWND) {
                 const auto runs = standin::WaitForRuns(fs::current_path(), 3);
                 ASSERT_EQ(runs.size(), 3u);
                 EXPECT_TRUE(fs::equivalent(runs[2].argv0, fs::u8path(custom))) << runs[2].argv0;
             }});
    ASSERT_TRUE(LaunchThreadsEnded());
}

}  // namespace
