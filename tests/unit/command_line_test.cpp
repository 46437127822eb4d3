// Tests of Kivo's command line: its words read, and the game folder it works in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "tests/unit/game_folders.h"
#include "tests/unit/standin.h"

#ifdef _WIN32
#include "platform/wide_path_win32.h"
#endif

namespace fs = std::filesystem;

namespace {

using CommandLineTest = StartedKivoTest;
using Outcome = CommandLine::Outcome;

CommandLine Parsed(const std::vector<std::string>& args)
{
    std::vector<const char*> argv{"kivo"};
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// The words alone decide: in order, the first that ends the reading (--help, --version,
// --next, a wrong one) is the outcome; the rest make the start's values.
TEST(ParseCommandLine, ReadsEachFormIntoOneValue)
{
    const struct {
        std::vector<std::string> args;
        Outcome outcome;
        std::string wrong;
        std::optional<std::string> folder;
        bool playerFolder;
        std::string game;
        bool newMapsOnly;
        std::string player;
    } cases[] = {
        {{}, Outcome::OpenWindow, "", std::nullopt, false, "", false, ""},
        {{"C:/Games/Quake 3"}, Outcome::OpenWindow, "", "C:/Games/Quake 3", false, "", false, ""},
        {{""}, Outcome::OpenWindow, "", "", false, "", false, ""},  // named, and empty: it cannot be entered
        {{"-"}, Outcome::OpenWindow, "", "-", false, "", false, ""},
        {{"--", "--help"}, Outcome::OpenWindow, "", "--help", false, "", false, ""},
        {{"--player-folder"}, Outcome::OpenWindow, "", std::nullopt, true, "", false, ""},
        {{"--game", "oDFe.x64", "--new-maps-only", "--player", "me", "q3"}, Outcome::OpenWindow, "", "q3", false,
         "oDFe.x64", true, "me"},
        {{"--game", "a", "--game", "b"}, Outcome::OpenWindow, "", std::nullopt, false, "b", false, ""},
        {{"--help", "--bogus"}, Outcome::Help, "", std::nullopt, false, "", false, ""},
        {{"--version"}, Outcome::Version, "", std::nullopt, false, "", false, ""},
        {{"--next"}, Outcome::AskForPick, "", std::nullopt, false, "", false, ""},
        {{"--next", "q3"}, Outcome::Wrong, "--next takes nothing else", std::nullopt, false, "", false, ""},
        {{"--bogus", "--help"}, Outcome::Wrong, "unknown option '--bogus'", std::nullopt, false, "", false, ""},
        {{"--game"}, Outcome::Wrong, "--game needs the game's PROGRAM", std::nullopt, false, "", false, ""},
        {{"--game", ""}, Outcome::Wrong, "--game needs the game's PROGRAM", std::nullopt, false, "", false, ""},
        {{"--player"}, Outcome::Wrong, "--player needs the player's NAME", std::nullopt, false, "", false, ""},
        {{"a", "b"}, Outcome::Wrong, "give one game folder, or --player-folder", "a", false, "", false, ""},
        {{"a", "--player-folder"}, Outcome::Wrong, "give one game folder, or --player-folder", "a", false, "", false,
         ""},
        {{"--player-folder", "a"}, Outcome::Wrong, "give one game folder, or --player-folder", std::nullopt, true, "",
         false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CommandLine line = Parsed(c.args);
        EXPECT_EQ(line.outcome, c.outcome);
        EXPECT_EQ(line.wrong, c.wrong);
        if (c.outcome != Outcome::OpenWindow && c.outcome != Outcome::Wrong)
            continue;  // what was read before does not matter
        EXPECT_EQ(line.folder, c.folder);
        EXPECT_EQ(line.playerFolder, c.playerFolder);
        EXPECT_EQ(line.game, c.game);
        EXPECT_EQ(line.newMapsOnly, c.newMapsOnly);
        EXPECT_EQ(line.player, c.player);
    }
}

// The pick filters: each option on its own and together; --style takes one of four styles.
TEST(ParseCommandLine, ReadsTheFilters)
{
    const struct {
        std::vector<std::string> args;
        Outcome outcome;
        bool defragOnly, forPhysics;
        std::string style;
    } cases[] = {
        {{}, Outcome::OpenWindow, false, false, ""},
        {{"--defrag-only"}, Outcome::OpenWindow, true, false, ""},
        {{"--for-physics", "q3"}, Outcome::OpenWindow, false, true, ""},
        {{"--style", "run"}, Outcome::OpenWindow, false, false, "run"},
        {{"--style", "training", "--defrag-only", "--for-physics", "--style", "level"}, Outcome::OpenWindow, true, true,
         "level"},
        {{"--style", "accuracy", "--", "--style"}, Outcome::OpenWindow, false, false, "accuracy"},
        {{"--style"}, Outcome::Wrong, false, false, ""},
        {{"--style", "Run"}, Outcome::Wrong, false, false, ""},
        {{"--style", "ctf"}, Outcome::Wrong, false, false, ""},
        {{"--style", ""}, Outcome::Wrong, false, false, ""},
        {{"--defrag-only=1"}, Outcome::Wrong, false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CommandLine line = Parsed(c.args);
        EXPECT_EQ(line.outcome, c.outcome);
        if (c.outcome == Outcome::Wrong) {
            EXPECT_TRUE(line.wrong == "--style needs run, accuracy, level or training" ||
                        line.wrong == "unknown option '--defrag-only=1'")
                << line.wrong;
            continue;
        }
        EXPECT_EQ(line.defragOnly, c.defragOnly);
        EXPECT_EQ(line.forPhysics, c.forPhysics);
        EXPECT_EQ(line.style, c.style);
    }
}

// Reading looks at nothing but the words: no variable, no folder entered.
TEST_F(CommandLineTest, ReadingLooksAtNothingElse)
{
    SetVariable("KIVO_GAME", "custom");
    SetVariable("KIVO_GAME_FOLDER", (m_root / "bin").string());
    const CommandLine line = Parsed({"--player-folder"});
    EXPECT_EQ(line.game, "");
    EXPECT_TRUE(fs::equivalent(fs::current_path(), m_root / "game"));
    // Followed, the same words enter the folder and resolve the game's name.
    standin::Install(m_root / "bin", "custom");
    EXPECT_EQ(FollowArguments({"--player-folder", "--new-maps-only", "--player", "me"}), kOpenWindow) << m_said;
    EXPECT_TRUE(fs::equivalent(fs::current_path(), m_root / "bin"));
    EXPECT_TRUE(fs::equivalent(m_options.gameFolder, m_root / "bin"));
    EXPECT_TRUE(m_options.gameFolder.is_absolute());
    EXPECT_TRUE(fs::equivalent(m_options.game, m_root / "bin" / ("custom" + std::string(standin::ExecutableSuffix()))));
    EXPECT_TRUE(m_options.newMapsOnly);
    EXPECT_EQ(m_options.player, "me");
    EXPECT_FALSE(m_options.defragOnly || m_options.forPhysics || !m_options.style.empty());
    EXPECT_EQ(FollowArguments({"--player-folder", "--defrag-only", "--for-physics", "--style", "level"}), kOpenWindow)
        << m_said;
    EXPECT_TRUE(m_options.defragOnly && m_options.forPhysics);
    EXPECT_EQ(m_options.style, "level");
}

// --player-folder with neither KIVO_GAME_FOLDER nor the user's folder set is wrong where
// it is read: a word after it that would end the reading comes too late.
TEST_F(CommandLineTest, APlayerFolderThatCannotBeNamedIsWrongWhereItIsRead)
{
#ifdef _WIN32
    const std::string kNoSetting = "--player-folder: neither KIVO_GAME_FOLDER nor APPDATA is set\n";
#else
    const std::string kNoSetting = "--player-folder: neither KIVO_GAME_FOLDER nor HOME is set\n";
#endif
    SetVariable("HOME", "");
    SetVariable("APPDATA", "");
    SetVariable("KIVO_GAME_FOLDER", "");
    const struct {
        std::vector<std::string> args;
        int status;
        std::string said;  // a part of it
    } cases[] = {
        {{"--player-folder"}, 2, kNoSetting},
        {{"--player-folder", "--help"}, 2, kNoSetting},
        {{"--player-folder", "--bogus"}, 2, kNoSetting},
        {{"--player-folder", "q3"}, 2, kNoSetting},
        {{"--help", "--player-folder"}, 0, "Usage: "},
        {{"q3", "--player-folder"}, 2, "give one game folder, or --player-folder\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(FollowArguments(c.args), c.status);
        EXPECT_NE(m_said.find(c.said), std::string::npos) << m_said;
        EXPECT_TRUE(fs::equivalent(fs::current_path(), m_root / "game"));
    }
}

// The advice for a missing player's folder is paragraphs that the message box wraps:
// each line ends a sentence.
TEST_F(CommandLineTest, ThePlayerFolderAdviceIsNotHardWrapped)
{
    SetVariable("HOME", (m_root / "home").string());
    SetVariable("APPDATA", (m_root / "appdata").string());
    SetVariable("KIVO_GAME_FOLDER", "");
    EXPECT_EQ(FollowArguments({"--player-folder"}), 2);
    // The first line says that the folder cannot be entered, in the system's words.
    size_t lines = 1;
    for (size_t start = m_said.find('\n') + 1, end; (end = m_said.find('\n', start)) != std::string::npos;
         start = end + 1, ++lines)
        EXPECT_EQ(m_said[end - 1], '.') << m_said.substr(start, end - start);
#ifdef _WIN32
    EXPECT_EQ(lines, 3u) << m_said;
#else
    EXPECT_EQ(lines, 4u) << m_said;
#endif
}

#ifdef _WIN32
// A shortcut's target: "C:\Games\Quake 3\" has a \" that the system's rule reads as a
// quote, joining the folder with the options behind it.
TEST(CommandLine, AFolderEndingInABackslashIsSplitFromTheArgumentsBehindIt)
{
    const struct {
        std::wstring line;
        std::vector<std::string> arguments;
    } cases[] = {
        {LR"("C:\Games\Quake 3\Kivo.exe" "C:\Games\Quake 3\" --game oDFe.x64.exe)",
         {R"(C:\Games\Quake 3\Kivo.exe)", R"(C:\Games\Quake 3\)", "--game", "oDFe.x64.exe"}},
        {LR"("C:\Games\Quake 3\Kivo.exe" "C:\Games\Quake 3\")", {R"(C:\Games\Quake 3\Kivo.exe)", R"(C:\Games\Quake 3\)"}},
        {LR"(Kivo.exe "C:\Games\Quake 3\" --game "C:\Program Files\Q3 Engine\oDFe.x64.exe")",
         {"Kivo.exe", R"(C:\Games\Quake 3\)", "--game", R"(C:\Program Files\Q3 Engine\oDFe.x64.exe)"}},
        {LR"(Kivo.exe --game oDFe.x64.exe "C:\Games\Quake 3\")",
         {"Kivo.exe", "--game", "oDFe.x64.exe", R"(C:\Games\Quake 3\)"}},
        {LR"(Kivo.exe "\\server\games\Quake 3\" --player-folder)",
         {"Kivo.exe", R"(\\server\games\Quake 3\)", "--player-folder"}},
        // Forms the system's rule already reads as meant stay as they were.
        {LR"(Kivo.exe "C:\Games\Quake 3" --game oDFe.x64.exe)",
         {"Kivo.exe", R"(C:\Games\Quake 3)", "--game", "oDFe.x64.exe"}},
        {LR"(Kivo.exe "C:\Games\Quake 3\\" x)", {"Kivo.exe", R"(C:\Games\Quake 3\)", "x"}},
        {LR"(Kivo.exe C:\Games\Quake3\ --game q.exe)", {"Kivo.exe", R"(C:\Games\Quake3\)", "--game", "q.exe"}},
        {L"Kivo.exe \"C:\\Spiele\\\u041a\u0432\u0435\u0439\u043a 3\\\" --game q.exe",
         {"Kivo.exe", "C:\\Spiele\\\xd0\x9a\xd0\xb2\xd0\xb5\xd0\xb9\xd0\xba 3\\", "--game", "q.exe"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ArgumentsOf(c.line), c.arguments) << testing::PrintToString(c.arguments);
}

// On Windows --player-folder is the folder of Windows' own place for a user's files,
// also when HOME is set (Git's and MSYS's shells), and its advice speaks of Windows.
TEST_F(CommandLineTest, ThePlayerFolderIsWindowsOwn)
{
    fs::create_directories(m_root / "home" / ".q3a");
    SetVariable("HOME", (m_root / "home").string());
    SetVariable("KIVO_GAME_FOLDER", "");
    SetVariable("APPDATA", (m_root / "appdata").string());
    EXPECT_EQ(FollowArguments({"--player-folder"}), 2);
    EXPECT_NE(m_said.find("appdata\\Quake3"), std::string::npos) << m_said;
    EXPECT_EQ(m_said.find("~"), std::string::npos) << m_said;
    EXPECT_EQ(m_said.find(".q3a"), std::string::npos) << m_said;
    EXPECT_NE(m_said.find("shortcut's target"), std::string::npos) << m_said;
    fs::create_directories(m_root / "appdata" / "Quake3");
    EXPECT_EQ(FollowArguments({"--player-folder"}), kOpenWindow) << m_said;
    EXPECT_TRUE(fs::equivalent(fs::current_path(), m_root / "appdata" / "Quake3"));
}
#else
// The player's folder: KIVO_GAME_FOLDER, else the first of the engines' per-user
// folders that exists, ioquake3's Flatpak folder last.
TEST_F(CommandLineTest, ThePlayerFolderIsTheFirstOfTheGamesFolders)
{
    const fs::path home = m_root / "home";
    SetVariable("HOME", home.string());
    SetVariable("KIVO_GAME_FOLDER", "");
    const fs::path flatpak = home / ".var" / "app" / "org.ioquake3.ioquake3" / "data" / "q3a";
    for (const fs::path& made : {flatpak, home / ".local" / "share" / "Quake3", home / ".q3a"}) {
        fs::create_directories(made);
        EXPECT_EQ(FollowArguments({"--player-folder"}), kOpenWindow) << m_said;
        EXPECT_TRUE(fs::equivalent(fs::current_path(), made)) << made;
    }
}

// Kivo started without a folder in a folder that is no game folder (a terminal in the
// home folder) works in the player's folder, when there is one, and says so.
TEST_F(CommandLineTest, WithoutAFolderOutsideAGameFolderItWorksInThePlayersFolder)
{
    const fs::path home = m_root / "home";
    SetVariable("HOME", home.string());
    SetVariable("KIVO_GAME_FOLDER", "");
    const fs::path here = m_root / "here";
    const struct {
        const char* what;
        const char* inHere;  // a file (or a folder, ending in /) in the working folder; null: nothing
        bool playerFolder;   // ~/.q3a exists
        bool moves;
    } cases[] = {
        {"nothing here", nullptr, true, true},
        {"nothing here and no player folder", nullptr, false, false},
        {"a map list", "maplistdf.txt", true, false},
        {"a batch file", "maplist.bat", true, false},
        {"baseq3/", "baseq3/", true, false},
        {"defrag/", "defrag/", true, false},
        {"a file named defrag", "defrag", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::current_path(m_root);
        fs::remove_all(here);
        fs::remove_all(home);
        fs::create_directories(here);
        if (c.playerFolder)
            fs::create_directories(home / ".q3a");
        if (c.inHere != nullptr && std::string(c.inHere).back() == '/')
            fs::create_directories(here / c.inHere);
        else if (c.inHere != nullptr)
            std::ofstream(here / c.inHere) << "";
        fs::current_path(here);
        EXPECT_EQ(FollowArguments({}), kOpenWindow);
        EXPECT_TRUE(fs::equivalent(fs::current_path(), c.moves ? home / ".q3a" : here));
        if (c.moves)
            EXPECT_EQ(m_said, "kivo: no game folder here (no maplistdf.txt, maplist.bat, baseq3/ or defrag/): working "
                              "in the player's folder " + (home / ".q3a").string() + " (as --player-folder)\n");
        else
            EXPECT_EQ(m_said, "");
    }
    fs::current_path(m_root / "game");
}
#endif

}  // namespace
