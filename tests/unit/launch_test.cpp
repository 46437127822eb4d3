// Tests of the game's start: its arguments, the program found for them, the launches.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "launch/launch.h"
#include "tests/unit/game_folders.h"
#include "tests/unit/open_handles.h"
#include "tests/unit/standin.h"

namespace fs = std::filesystem;

namespace {

TEST(ComposeCommandLine, GivesTheGamesLineForEachPhysicsAndMode)
{
    const std::string map79(79, 'm');
    const struct {
        int physics, mode;
        std::string map;
        const char* line;  // null: nothing composed
        size_t length;
    } cases[] = {
        {0, 0, "0 maps in maplist", "quake3 +set fs_game defrag +map 0 maps in maplist", 49},
        {1, 0, "run01", "quake3 +set fs_game defrag +set df_promode 1 +map run01", 55},
        {0, 1, "run01", "quake3 +set fs_game defrag +devmap run01 +set df_gametype 2", 59},
        {1, 1, "0 maps in maplist",
         "quake3 +set fs_game defrag +set df_promode 1 +devmap 0 maps in maplist +set df_gametype 2", 89},
        {1, 1, map79, nullptr, 151},
        {0, 2, "run01", nullptr, 0},   // "Fast Caps" launches nothing
        {0, -1, "run01", nullptr, 0},
        {2, 0, "run01", nullptr, 0},
    };
    for (const auto& c : cases) {
        char line[kCommandLineSize] = "untouched";
        const bool composed = ComposeCommandLine(c.physics, c.mode, c.map.c_str(), line);
        EXPECT_EQ(composed, c.length > 0) << c.physics << " " << c.mode;
        if (c.line != nullptr) {
            EXPECT_STREQ(line, c.line);
        }
        if (composed) {
            EXPECT_EQ(std::strlen(line), c.length);
        }
    }
}

TEST(ComposeCommandLine, RefusesALineThatWouldNotFit)
{
    char line[kCommandLineSize];
    EXPECT_TRUE(ComposeCommandLine(1, 1, std::string(227, 'x').c_str(), line));  // 299 characters
    EXPECT_FALSE(ComposeCommandLine(1, 1, std::string(228, 'x').c_str(), line));
}

// Start Map's launches, with what Kivo's command line resolved.
class LaunchTest : public StartedKivoTest {
protected:
    // A launch on these arguments as a launch thread runs it; what the player is told goes to m_said.
    void Launch(const std::vector<std::string>& arguments)
    {
        m_said += RunGame(m_options.game, m_options.chosenGame, m_options.gameFolder, arguments);
    }
    // The launch of the map in DeFRaG and VQ3.
    void Launch(const std::string& map)
    {
        std::vector<std::string> arguments;
        ASSERT_TRUE(GameArguments(0, 0, map, arguments));
        Launch(arguments);
    }
};

TEST_F(LaunchTest, LooksInTheWorkingDirectoryBeforeTheSearchPath)
{
    const std::string exe = std::string("quake3") + standin::ExecutableSuffix();
    EXPECT_EQ(FindProgram("quake3"), "");
    standin::Install(m_root / "bin");
    EXPECT_TRUE(fs::equivalent(FindProgram("quake3"), m_root / "bin" / exe));
    fs::create_directory(m_root / "game" / exe);  // a folder of that name is no program
    EXPECT_TRUE(fs::equivalent(FindProgram("quake3"), m_root / "bin" / exe));
    fs::remove(m_root / "game" / exe);
    standin::Install(m_root / "game");
    EXPECT_TRUE(fs::equivalent(FindProgram("quake3"), m_root / "game" / exe));
}

TEST_F(LaunchTest, GameGetsTheArgumentTextUnchangedAndNothingElseStarts)
{
    standin::Install(m_root / "game");
    // Were any of these read by a command interpreter, the canary (the stand-in
    // again, under another name) would add a record of its own.
    standin::Install(m_root / "game", "canary");
    const char* maps[] = {"run01",       "a b",       "two  blanks", " lead",        "trail ",     "a&canary",
                          "a&&canary",   "a|canary",  "x<y>z",       "100%PATH%",    "x^y",        "a;./canary",
                          "$(./canary)", "`./canary`", "$HOME",      "\"quoted\"",   "'single'",   "back\\slash",
                          "tab\there"};
    size_t expected = 0;
    for (const char* map : maps) {
        char line[kCommandLineSize];
        ASSERT_TRUE(ComposeCommandLine(1, 1, map, line));
        std::vector<std::string> arguments;
        ASSERT_TRUE(GameArguments(1, 1, map, arguments));
        Launch(arguments);
        const std::vector<standin::Run> runs = standin::Runs(m_root / "game");
        ASSERT_EQ(runs.size(), ++expected) << map;
        const standin::Run& run = runs.back();
        // Windows: the whole argument text after the program's path; elsewhere: its words split at each blank.
        EXPECT_EQ(standin::CommandLineOf(run), line) << map;
        EXPECT_TRUE(fs::equivalent(run.argv0, m_root / "game" / ("quake3" + std::string(standin::ExecutableSuffix()))))
            << run.argv0;
        EXPECT_TRUE(fs::equivalent(run.cwd, m_root / "game"));
    }
}

TEST_F(LaunchTest, AThousandLaunchesLeaveNoThreadProcessOrHandleBehind)
{
    standin::Install(m_root / "game");
    std::thread([this] { Launch("run00"); }).join();  // the first start loads what the system keeps loaded
    const size_t handles = OpenHandles();
    ASSERT_GT(handles, 0u);
    constexpr int kLaunches = 1000;
    std::atomic<int> finished{0};
    for (int i = 0; i < kLaunches; ++i) {
        std::vector<std::string> arguments;
        ASSERT_TRUE(GameArguments(0, 0, "run" + std::to_string(i), arguments));
        // As "Start Map" does: a thread of its own that nobody waits for.
        std::thread([arguments, folder = m_options.gameFolder, &finished] {
            RunGame("", "", folder, arguments);
            ++finished;
        }).detach();
    }
    // Under Wine a thousand process starts take about a minute: wait by the clock, generously.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
    while (finished < kLaunches && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(finished, kLaunches);
    // What a start leaves open grows with the starts. Wine makes a lock's event once,
    // when threads first contend for the lock, and keeps it.
#ifdef _WIN32
    const size_t kKeptBySystem = 2;
#else
    const size_t kKeptBySystem = 0;
#endif
    // A launch thread gives its own handle back as it ends, just after it counted itself.
    while (OpenHandles() > handles + kKeptBySystem && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_LE(OpenHandles(), handles + kKeptBySystem);
#ifdef _WIN32
    // Wine loses an append now and then when a thousand processes write one file at once.
    EXPECT_GE(standin::Runs(m_root / "game").size(), static_cast<size_t>(kLaunches) * 99 / 100);
#else
    EXPECT_EQ(standin::Runs(m_root / "game").size(), static_cast<size_t>(kLaunches) + 1);
    // Every game was waited for: no child is left, not even a zombie.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
#endif
}

// Which program Start Map runs: the one named on the command line or in KIVO_GAME,
// else quake3, else the engines in their order, each first in the game folder,
// then along the search path.
TEST_F(LaunchTest, FindsTheGameThePlayerHas)
{
    const std::string exe = standin::ExecutableSuffix();
    const std::string custom = (m_root / "bin" / "custom").string();
    const struct {
        const char* what;
        std::vector<std::string> inGame, onPath;
        std::vector<std::string> args;  // Kivo's command line after its name
        std::string variable;           // KIVO_GAME
        const char* ran;                // "game/NAME" or "bin/NAME"; null: none
        std::string said;               // what the player is told
    } cases[] = {
        {"only oDFe", {"oDFe.x64"}, {}, {}, "", "game/oDFe.x64", ""},
        {"only Quake3e", {"quake3e.x64"}, {}, {}, "", "game/quake3e.x64", ""},
        {"quake3 before an engine", {"oDFe.x64", "quake3"}, {}, {}, "", "game/quake3", ""},
        {"quake3 on the path before an engine in the folder", {"oDFe.x64"}, {"quake3"}, {}, "", "bin/quake3", ""},
        {"the engines' order", {"ioquake3", "quake3e-vulkan.x64", "oDFe.vk.x64"}, {}, {}, "", "game/oDFe.vk.x64", ""},
        {"the folder before the path", {"ioquake3"}, {"oDFe.x64"}, {}, "", "game/ioquake3", ""},
        {"along the path", {}, {"ioquake3", "quake3e.x64"}, {}, "", "bin/quake3e.x64", ""},
        {"--game with a path", {"quake3"}, {"custom"}, {"--game", custom}, "", "bin/custom", ""},
        {"--game with a name", {"quake3"}, {"custom"}, {"--game", "custom" + exe}, "", "bin/custom", ""},
        {"KIVO_GAME", {"quake3"}, {"custom"}, {}, "custom", "bin/custom", ""},
        {"--game before KIVO_GAME", {"oDFe.x64"}, {"custom"}, {"--game", "custom"}, "oDFe.x64", "bin/custom", ""},
        // Quotes around the whole value, as Windows users write a path with blanks.
        {"KIVO_GAME with a path in quotes", {"quake3"}, {"custom"}, {}, "\"" + custom + "\"", "bin/custom", ""},
        {"KIVO_GAME with a name in quotes", {"quake3"}, {"custom"}, {}, "\"custom\"", "bin/custom", ""},
        {"--game that is not there", {"quake3"}, {}, {"--game", "custom"}, "", nullptr,
         "cannot find the game 'custom' (--game or KIVO_GAME): no such program in the game folder"},
        {"KIVO_GAME that is not there", {"quake3"}, {}, {}, "nothing", nullptr, "cannot find the game 'nothing'"},
        {"--game without a program", {"quake3"}, {}, {"--game"}, "", nullptr, "--game needs the game's PROGRAM"},
        {"no game", {}, {}, {}, "", nullptr, "Kivo found no game to start. It looked for quake3" + exe + ", oDFe.x64" + exe},
        {"a quake3 that is no program", {}, {}, {}, "", nullptr, "Kivo could not start the game "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* folder : {"game", "bin"})  // emptied; the game folder stays the working directory
            for (const fs::directory_entry& entry : fs::directory_iterator(m_root / folder))
                fs::remove_all(entry.path());
        for (const std::string& name : c.inGame)
            standin::Install(m_root / "game", name);
        for (const std::string& name : c.onPath)
            standin::Install(m_root / "bin", name);
        if (std::string(c.what) == "a quake3 that is no program") {
            const char bytes[] = "\x7f" "ELF\0\0\0 no program of this system\n";
            std::ofstream(m_root / "game" / ("quake3" + exe), std::ios::binary).write(bytes, sizeof bytes - 1);
            fs::permissions(m_root / "game" / ("quake3" + exe), fs::perms::owner_all);
        }
        SetVariable("KIVO_GAME", c.variable);

        const int status = FollowArguments(c.args);
        if (status == kOpenWindow)
            Launch("run01");
        else
            EXPECT_EQ(status, 2);
        EXPECT_NE(m_said.find(c.said), std::string::npos) << m_said;
        const std::vector<standin::Run> runs = standin::Runs(m_root / "game");
        if (c.ran == nullptr) {
            EXPECT_TRUE(runs.empty());
            EXPECT_NE(m_said, "");
            continue;
        }
        EXPECT_EQ(m_said, "");
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_TRUE(fs::equivalent(runs[0].argv0, m_root / (c.ran + exe))) << runs[0].argv0;
        EXPECT_EQ(standin::ArgumentTextOf(runs[0]), "+set fs_game defrag +map run01");
    }
    SetVariable("KIVO_GAME", "");
}

// The game chosen in Kivo's window comes after the one named with --game or KIVO_GAME and
// before the lookup; a chosen game that is gone is said, and no other starts in its place.
TEST_F(LaunchTest, TheNamedGameComesFirstThenTheChosenOneThenTheLookup)
{
    const std::string exe = standin::ExecutableSuffix();
    const std::string chosen = (m_root / "bin" / ("chosen" + exe)).string();
    const std::string gone = (m_root / "bin" / ("gone" + exe)).string();
    const struct {
        const char* what;
        std::vector<std::string> args;  // Kivo's command line after its name
        std::string variable;           // KIVO_GAME
        std::string chosenGame;
        const char* ran;  // "game/NAME" or "bin/NAME"; null: none
        std::string said;
    } cases[] = {
        {"nothing chosen: the lookup", {}, "", "", "game/quake3", ""},
        {"the chosen game before the lookup", {}, "", chosen, "bin/chosen", ""},
        {"--game before the chosen game", {"--game", "named"}, "", chosen, "bin/named", ""},
        {"KIVO_GAME before the chosen game", {}, "named", chosen, "bin/named", ""},
        {"--game before KIVO_GAME and the chosen game", {"--game", "named"}, "chosen", gone, "bin/named", ""},
        {"a chosen game that is gone", {}, "", gone, nullptr,
         "Kivo found no game to start. It looked for " + gone + ", the game you chose in Kivo, which is not there "
         "any more: it was moved, renamed or removed."},
    };
    standin::Install(m_root / "game");
    standin::Install(m_root / "bin", "chosen");
    standin::Install(m_root / "bin", "named");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(m_root / "game" / "quake3-standin.log");
        SetVariable("KIVO_GAME", c.variable);
        ASSERT_EQ(FollowArguments(c.args), kOpenWindow) << m_said;
        m_options.chosenGame = c.chosenGame;
        Launch("run01");
        EXPECT_EQ(m_said, c.said);
        const std::vector<standin::Run> runs = standin::Runs(m_root / "game");
        if (c.ran == nullptr) {
            EXPECT_TRUE(runs.empty());
            continue;
        }
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_TRUE(fs::equivalent(runs[0].argv0, m_root / (c.ran + exe))) << runs[0].argv0;
    }
    SetVariable("KIVO_GAME", "");
}

// What the player chooses in Kivo's window is checked before it is kept: only a program
// this system starts can be the game, and the player hears why another file cannot.
TEST_F(LaunchTest, AChosenFileIsTheGameOnlyWhenItIsAProgramThatRuns)
{
    const std::string exe = standin::ExecutableSuffix();
    standin::Install(m_root / "game", "engine");
    fs::create_directory(m_root / "game" / "folder");
    const fs::path game = m_root / "game";
    const struct {
        const char* what;
        fs::path file;
        std::string said;  // empty: it can be the game
    } cases[] = {
        {"a program", game / ("engine" + exe), ""},
        {"nothing there", game / ("gone" + exe), "it is not there"},
        {"a folder", game / "folder", "it is a folder: choose the game's program in it"},
#ifdef _WIN32
        {"a batch file", game / "play.bat", "it is a batch file. Choose the game's program itself (.exe)"},
        {"a command script", game / "PLAY.CMD", "it is a batch file."},
        {"a file that is no program", game / "engine.pk3", "it is not a program (a program's name ends in .exe)"},
        {"an old program's name", game / "ENGINE.COM", ""},
#else
        {"a file not marked as a program", game / "engine.x64", "it is not marked as a program. Let it run"},
        {"no file", "/dev/null", "it is no program's file"},
#endif
    };
#ifdef _WIN32
    for (const char* name : {"play.bat", "PLAY.CMD"})
        std::ofstream(game / name) << "@quake3.exe %*\r\n";
    fs::copy_file(game / ("engine" + exe), game / "engine.pk3");
    fs::copy_file(game / ("engine" + exe), game / "ENGINE.COM");
#else
    fs::copy_file(game / "engine", game / "engine.x64");
    fs::permissions(game / "engine.x64", fs::perms::owner_read | fs::perms::owner_write);
#endif
    for (const auto& c : cases) {
        const std::string said = WhyNoGameProgram(c.file.u8string());
        if (c.said.empty())
            EXPECT_EQ(said, "") << c.what;
        else
            EXPECT_EQ(said.rfind(c.said, 0), 0u) << c.what << ": " << said;
    }
}

#ifdef _WIN32
// A batch file runs in the command interpreter, which would read &, | and % in a map
// name as commands: the player hears that the game must be a program, and nothing starts.
TEST_F(LaunchTest, ABatchFileIsNoGame)
{
    standin::Install(m_root / "game");
    for (const char* batch : {"play.bat", "PLAY.CMD"})
        std::ofstream(m_root / "game" / batch) << "@quake3.exe %*\r\n";
    const struct {
        std::vector<std::string> args;
        std::string variable;
    } cases[] = {
        {{"--game", "play.bat"}, ""},
        {{"--game", "PLAY.CMD"}, ""},
        {{"--game", (m_root / "game" / "play.bat").string()}, ""},
        {{}, "\"play.bat\""},
    };
    for (const auto& c : cases) {
        SetVariable("KIVO_GAME", c.variable);
        EXPECT_EQ(FollowArguments(c.args), 2) << m_said;
        EXPECT_NE(m_said.find("the game must be a program (.exe)"), std::string::npos) << m_said;
        EXPECT_NE(m_said.find("would read &, | and % in a map name as commands"), std::string::npos) << m_said;
    }
    SetVariable("KIVO_GAME", "");
    EXPECT_TRUE(standin::Runs(m_root / "game").empty());
}
#else
// The first file found by name is the game: when it cannot run, the player hears which
// file and why, and no other engine starts in its place. A script without an
// interpreter line runs with /bin/sh, as execvp runs it, and no shell reads the map name.
TEST_F(LaunchTest, TheGameFoundFirstDecidesAndSaysWhyItCannotRun)
{
    standin::Install(m_root / "bin", "ioquake3");  // a game further down the list, which must not start
    standin::Install(m_root / "bin", "standin");
    const std::string runStandin = "exec \"" + (m_root / "bin" / "standin").string() + "\" \"$@\"\n";
    const struct {
        const char* what;
        const char* file;      // in the game folder
        std::string text;      // empty: the stand-in
        fs::perms perms;
        std::vector<std::string> args;  // Kivo's command line after its name
        bool ran;              // the stand-in ran from the file
        std::string said;
    } cases[] = {
        {"an engine without execute permission", "oDFe.x64", "", fs::perms::owner_read | fs::perms::owner_write, {},
         false, "Kivo could not start the game ./oDFe.x64: it is not marked as a program (no execute permission): "
                "allow it to run as a program in its Properties (Permissions), or in a terminal: chmod +x './oDFe.x64'."},
        {"quake3 without execute permission", "quake3", "", fs::perms::owner_read, {}, false,
         "chmod +x './quake3'."},
        {"--game naming a file without execute permission", "my game", "", fs::perms::owner_read,
         {"--game", "./my game"}, false, "my game' (--game or KIVO_GAME): it is not marked as a program (no execute "
         "permission): allow it to run as a program in its Properties (Permissions), or in a terminal: chmod +x '"},
        {"a script without an interpreter line", "quake3", runStandin, fs::perms::owner_all, {}, true, ""},
        {"a named script without an interpreter line", "wrapper", runStandin, fs::perms::owner_all,
         {"--game", "wrapper"}, true, ""},
        {"an interpreter line saved with Windows line ends", "quake3", "#!/bin/sh\r\n" + runStandin,
         fs::perms::owner_all, {}, false,
         "Kivo could not start the game ./quake3: its first line (\"#!/bin/sh\\r\") names the interpreter "
         "\"/bin/sh\\r\", which is not there (the line ends in a carriage return"},
        {"an interpreter line naming no interpreter", "quake3", "#!/opt/nothing/q3wrap -x\n", fs::perms::owner_all,
         {}, false, "names the interpreter \"/opt/nothing/q3wrap\", which is not there."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const fs::directory_entry& entry : fs::directory_iterator(m_root / "game"))
            fs::remove_all(entry.path());
        const fs::path file = m_root / "game" / c.file;
        if (c.text.empty())
            standin::Install(m_root / "game", c.file);
        else
            std::ofstream(file, std::ios::binary) << c.text;
        fs::permissions(file, c.perms);
        const int status = FollowArguments(c.args);
        if (status == kOpenWindow)
            Launch("a;touch${IFS}pwned|$(touch${IFS}pwned)");
        EXPECT_NE(m_said.find(c.said), std::string::npos) << m_said;
        EXPECT_EQ(c.ran, m_said.empty()) << m_said;
        const std::vector<standin::Run> runs = standin::Runs(m_root / "game");
        EXPECT_EQ(runs.size(), c.ran ? 1u : 0u);
        EXPECT_FALSE(fs::exists(m_root / "game" / "pwned"));
        if (c.ran && runs.size() == 1) {
            EXPECT_EQ(runs[0].args, (std::vector<std::string>{"+set", "fs_game", "defrag", "+map",
                                                              "a;touch${IFS}pwned|$(touch${IFS}pwned)"}));
        }
    }
}

// ioquake3's Flatpak: its exported launcher comes after the engines in the game folder
// and along the search path; the player's own installation before the system's.
TEST_F(LaunchTest, FindsTheFlatpakLauncherAfterTheFolderAndTheSearchPath)
{
    const fs::path exports = m_root / "home" / ".local" / "share" / "flatpak" / "exports" / "bin";
    fs::create_directories(exports);
    SetVariable("HOME", (m_root / "home").string());
    const struct {
        std::vector<std::string> inGame, onPath;
        const char* ran;  // under the test's folder
    } cases[] = {
        {{}, {}, "home/.local/share/flatpak/exports/bin/org.ioquake3.ioquake3"},
        {{"ioquake3"}, {}, "game/ioquake3"},
        {{}, {"oDFe.x64"}, "bin/oDFe.x64"},
    };
    for (const auto& c : cases) {
        for (const char* folder : {"game", "bin"})
            for (const fs::directory_entry& entry : fs::directory_iterator(m_root / folder))
                fs::remove_all(entry.path());
        standin::Install(exports, "org.ioquake3.ioquake3");
        for (const std::string& name : c.inGame)
            standin::Install(m_root / "game", name);
        for (const std::string& name : c.onPath)
            standin::Install(m_root / "bin", name);
        Launch("run01");
        const std::vector<standin::Run> runs = standin::Runs(m_root / "game");
        ASSERT_EQ(runs.size(), 1u) << c.ran;
        EXPECT_TRUE(fs::equivalent(runs[0].argv0, m_root / c.ran)) << runs[0].argv0;
        EXPECT_EQ(standin::ArgumentTextOf(runs[0]), "+set fs_game defrag +map run01");
    }
    // None anywhere: the player hears of the launchers too.
    for (const fs::path& folder : {exports, m_root / "game", m_root / "bin"})
        fs::remove_all(folder);
    fs::create_directories(m_root / "game");
    fs::current_path(m_root / "game");
    m_said.clear();
    Launch("run01");
    EXPECT_NE(m_said.find(exports.string() + "/org.ioquake3.ioquake3 and "
                                             "/var/lib/flatpak/exports/bin/org.ioquake3.ioquake3"),
              std::string::npos)
        << m_said;
}

// The game folder removed under a running Kivo: the player hears that it is gone.
TEST_F(LaunchTest, AGameFolderThatIsGoneIsSaidToBeGone)
{
    fs::remove_all(m_root / "game");
    m_said.clear();
    Launch("run01");
    EXPECT_NE(m_said.find("in the game folder (which is gone: it was removed or renamed after Kivo started there)"),
              std::string::npos)
        << m_said;
    fs::current_path(m_root);
}
#endif

}  // namespace
