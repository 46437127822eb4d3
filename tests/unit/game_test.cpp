// Loading picks into the running game: the console lines of a load, the answers read,
// the pace under the engine's limit, and the link against a stand-in that speaks the
// engine's protocol (tests/unit/stand_in_game.h).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "game/game_link.h"
#include "game/rcon.h"
#include "game/system.h"
#include "launch/launch.h"
#include "maplist/finished_runs.h"
#include "tests/unit/stand_in_game.h"
#include "tests/unit/temp_file.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

TEST(LoadCommands, MeanWhatStartMapsCommandLineMeansWithSettingsBeforeTheMap)
{
    const struct {
        int physics, mode;
        const char* map;
        const char* lines;
    } cases[] = {
        {0, 0, "run1", "set df_promode 0\nset df_gametype 0\nmap run1\n"},
        {1, 0, "run1", "set df_promode 1\nset df_gametype 0\nmap run1\n"},
        {0, 1, "run1", "set df_gametype 2\nset df_promode 0\ndevmap run1\n"},
        {1, 1, "r7-jump_2", "set df_promode 1\nset df_gametype 2\ndevmap r7-jump_2\n"},
        // Divided at blanks, as on the command line.
        {0, 0, "two words", "set df_promode 0\nset df_gametype 0\nmap two words\n"},
    };
    for (const auto& c : cases) {
        std::string lines;
        ASSERT_TRUE(LoadCommands(c.physics, c.mode, c.map, lines)) << c.map;
        EXPECT_EQ(lines, c.lines) << c.physics << " " << c.mode;
    }
    std::string lines = "kept";
    EXPECT_FALSE(LoadCommands(0, 2, "run1", lines));  // Fast Caps starts nothing
    EXPECT_FALSE(LoadCommands(0, 0, std::string(400, 'x'), lines));
    EXPECT_EQ(lines, "kept");
}

TEST(LoadCommands, RefuseANameThatWouldEndTheCommand)
{
    for (const char* name : {"semi;quit", "quote\"quit", "line\nquit", "cr\rquit", "tab\tx", "", "del\x7f"}) {
        std::string lines;
        EXPECT_FALSE(FitsInCommand(name)) << name;
        EXPECT_FALSE(LoadCommands(0, 0, name, lines)) << name;
    }
    for (const char* name : {"cpm-22.v2", "9.b-c_D", "été", "a(b)[c]"})
        EXPECT_TRUE(FitsInCommand(name)) << name;
}

TEST(Answers, AreReadAsTheEngineWritesThem)
{
    EXPECT_EQ(PrintText("\xff\xff\xff\xffprint\nmap: run1\nnum score\n"), "map: run1\nnum score\n");
    EXPECT_FALSE(PrintText("\xff\xff\xff\xffstatusResponse\n\\mapname\\x\n"));
    EXPECT_FALSE(PrintText("print\nno marker\n"));
    const std::string status =
        "\xff\xff\xff\xffstatusResponse\n\\sv_hostname\\noname\\mapname\\run1\\kivo_game\\abc\n0 0 \"p\"\n";
    EXPECT_EQ(StatusValue(status, "mapname"), "run1");
    EXPECT_EQ(StatusValue(status, "kivo_game"), "abc");
    EXPECT_EQ(StatusValue(status, "sv_hostname"), "noname");
    EXPECT_FALSE(StatusValue(status, "kivo"));
    EXPECT_FALSE(StatusValue("\xff\xff\xff\xffprint\n\\kivo_game\\abc\n", "kivo_game"));
    EXPECT_EQ(StatusMap("map: cpm22\nnum score ping\n"), "cpm22");
    EXPECT_EQ(StatusMap("Server is not running.\n"), "");
    EXPECT_FALSE(StatusMap("Bad rconpassword.\n"));
}

TEST(Secret, IsFreshEachTimeAndOfDigitsOnly)
{
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string secret = NewSecret();
        ASSERT_EQ(secret.size(), 32u);
        EXPECT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos) << secret;
        EXPECT_TRUE(seen.insert(secret).second) << secret;
    }
}

// Kivo's pace against the engine's own count (EngineLimit): whatever the pace lets go,
// the engine takes.
TEST(RconPace, NeverSendsWhatTheEngineDropsAndKeepsItsBurst)
{
    // The engine sees each packet up to 60 ms after Kivo counted it; packets are asked
    // for in bursts and pauses.
    for (int64_t delay : {0, 7, 30, 60}) {
        RconPace pace;
        EngineLimit engine;
        int sent = 0;
        int64_t now = 1000;
        for (int step = 0; step < 5000; ++step) {
            now += (step % 97 < 60) ? 3 : 41;
            if (pace.WaitBefore(now) == 0) {
                pace.Sent(now);
                ++sent;
                EXPECT_TRUE(engine.Takes(now + delay)) << "delay " << delay << " at " << now;
            }
        }
        // Over a minute: the burst, then about one a second.
        EXPECT_GE(sent, 8 + (now - 1000) / 1100 - 1) << delay;
    }
    RconPace fresh;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(fresh.WaitBefore(5), 0) << i;
        fresh.Sent(5);
    }
    EXPECT_GT(fresh.WaitBefore(5), 1000);
}

class GameLinkTest : public ::testing::Test {
protected:
    GameLinkTest()
        : m_folder(NewTempFolder("kivo-game-"))
        , m_link(std::make_unique<GameLink>(m_folder, [this](GameLink::Event event) { m_events[event]++; }))
    {
    }
    ~GameLinkTest() override
    {
        m_game.reset();
        m_link.reset();
        fs::remove_all(m_folder);
    }

    // Start Map with the link: the arguments the game gets.
    std::vector<std::string> Start(const std::string& map)
    {
        std::vector<std::string> arguments;
        EXPECT_TRUE(GameArguments(0, 0, map, arguments));
        std::string problem;
        EXPECT_TRUE(m_link->PrepareStart(arguments, problem)) << problem;
        return arguments;
    }
    void StartGame(const std::string& map)
    {
        m_game = std::make_unique<StandInGame>(m_folder, Start(map));
        ASSERT_TRUE(StandInGame::WaitFor([&] { return m_events[GameLink::kGameAnswered] > 0; }));
    }
    std::string Lines(const std::string& map, int physics = 0)
    {
        std::string lines;
        EXPECT_TRUE(LoadCommands(physics, 0, map, lines));
        return lines;
    }
    std::vector<std::string> KivoFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder / "defrag"))
            if (entry.path().filename().string().compare(0, 5, "kivo-") == 0)
                names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path m_folder;
    std::atomic<int> m_events[3] = {};
    std::unique_ptr<GameLink> m_link;
    std::unique_ptr<StandInGame> m_game;
};

TEST_F(GameLinkTest, TheSecretIsInAPrivateFileOnlyUntilTheGameAnswers)
{
    const std::vector<std::string> arguments = Start("run1");
    // The port, then the file, before the map command; nothing else of Kivo's.
    const auto map = std::find(arguments.begin(), arguments.end(), "+map");
    ASSERT_GE(map - arguments.begin(), 5);
    EXPECT_EQ(*(map - 5), "+set");
    EXPECT_EQ(*(map - 4), "net_port");
    EXPECT_EQ(*(map - 2), "+exec");
    const std::string session = *(map - 1);
    const fs::path file = m_folder / "defrag" / (session + ".cfg");
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    const std::string secret = text.str().substr(text.str().find('"') + 1, 32);
    EXPECT_EQ(text.str().compare(0, 18, "set rconpassword \""), 0) << text.str();
    EXPECT_EQ(text.str().find("seta"), std::string::npos);
    for (const std::string& argument : arguments)
        EXPECT_EQ(argument.find(secret), std::string::npos) << argument;
#ifndef _WIN32
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
#endif
    m_game = std::make_unique<StandInGame>(m_folder, arguments);
    ASSERT_TRUE(StandInGame::WaitFor([&] { return m_events[GameLink::kGameAnswered] > 0; }));
    EXPECT_EQ(m_link->RunningMap(), "run1");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(m_game->Variable("rconpassword"), secret);
    EXPECT_EQ(m_game->BadPasswords(), 0);
}

// The configuration the game saves is the one the player would have without Kivo: no
// secret of Kivo's in it, and a password the player keeps there (`seta`) neither replaced
// nor saved with another value: Kivo then uses it as it is.
TEST_F(GameLinkTest, TheGamesSavedConfigurationIsThePlayersOwn)
{
    StartGame("run1");
    EXPECT_EQ(m_game->SavedConfig(), "");
    m_game.reset();

    fs::create_directories(m_folder / "defrag");
    std::ofstream(m_folder / "defrag" / "q3config.cfg") << "seta name \"me\"\nseta rconpassword \"mine\"\n";
    const std::string kept = NewestConfigValue({m_folder}, "rconpassword");
    EXPECT_EQ(kept, "mine");
    std::vector<std::string> arguments;
    ASSERT_TRUE(GameArguments(0, 0, "run2", arguments));
    std::string problem;
    ASSERT_TRUE(m_link->PrepareStart(arguments, problem, kept)) << problem;
    m_game = std::make_unique<StandInGame>(m_folder, arguments);
    ASSERT_TRUE(StandInGame::WaitFor([&] { return m_link->RunningMap() == "run2"; }));
    EXPECT_TRUE(m_link->Load("run3", Lines("run3")));
    EXPECT_TRUE(StandInGame::WaitFor([&] { return m_game->Map() == "run3"; }));
    EXPECT_EQ(m_game->SavedConfig(), "seta name \"me\"\nseta rconpassword \"mine\"\n");
    EXPECT_EQ(m_game->BadPasswords(), 0);

    // One Kivo could not send as a word of the console's command line: no session.
    for (const char* password : {"two words", "a\"quote", "semi;colon"}) {
        std::vector<std::string> again;
        ASSERT_TRUE(GameArguments(0, 0, "run4", again));
        EXPECT_FALSE(m_link->PrepareStart(again, problem, password)) << password;
        EXPECT_NE(problem.find("rconpassword"), std::string::npos) << problem;
    }
}

TEST_F(GameLinkTest, EachLoadRunsOnceInOrderUnderTheEnginesLimit)
{
    StartGame("run1");
    // As many picks as a player's key gives in two seconds, at once.
    std::vector<std::string> maps;
    for (int i = 0; i < 20; ++i) {
        maps.push_back("m" + std::to_string(i));
        ASSERT_TRUE(m_link->Load(maps.back(), Lines(maps.back(), i % 2)));
    }
    ASSERT_TRUE(StandInGame::WaitFor([&] { return m_game->Loads().size() == maps.size(); }, 60));
    const std::vector<std::string> loads = m_game->Loads();
    for (size_t i = 0; i < maps.size(); ++i)
        EXPECT_EQ(loads[i], "set df_promode " + std::to_string(i % 2) + "|set df_gametype 0|map " + maps[i]);
    EXPECT_EQ(m_game->Dropped(), 0);
    EXPECT_EQ(m_events[GameLink::kKeyLoaded], 0);  // Kivo's own loads are no key's
    EXPECT_EQ(m_link->TakeNote(), "");
}

TEST_F(GameLinkTest, TheInGameKeyLoadsTheMapDrawnAheadOnceAndKivoFollows)
{
    StartGame("run1");
    std::string problem;
    ASSERT_TRUE(m_link->SetNext("next1", Lines("next1", 1), problem)) << problem;
    m_game->PressKey();
    EXPECT_EQ(m_game->Map(), "next1");
    ASSERT_TRUE(StandInGame::WaitFor([&] { return m_events[GameLink::kKeyLoaded] == 1; }));
    EXPECT_EQ(m_link->TakeKeyLoad(), "next1");
    EXPECT_EQ(m_link->TakeKeyLoad(), "");
    EXPECT_EQ(m_link->RunningMap(), "next1");
    EXPECT_EQ(m_link->Next(), "");
    // Pressed again before Kivo drew: nothing loads, the map is not run twice.
    m_game->PressKey();
    ASSERT_TRUE(m_link->SetNext("next2", Lines("next2"), problem)) << problem;
    m_game->PressKey();
    ASSERT_TRUE(StandInGame::WaitFor([&] { return m_events[GameLink::kKeyLoaded] == 2; }));
    EXPECT_EQ(m_link->TakeKeyLoad(), "next2");
    EXPECT_EQ(m_game->Loads(), (std::vector<std::string>{"set df_promode 1|set df_gametype 0|map next1",
                                                         "set df_promode 0|set df_gametype 0|map next2"}));
}

TEST_F(GameLinkTest, APortTakenByAnotherGameIsPassedOverWithoutTheSecret)
{
    std::vector<std::string> arguments = Start("run1");
    const auto port = std::find(arguments.begin(), arguments.end(), "net_port") + 1;
    // Another program's game holds the port given, and answers like one.
    StandInGame other(m_folder / "other", {"+set", "net_port", *port, "+map", "theirs"});
    ASSERT_EQ(std::to_string(other.Port()), *port);
    // It answers Kivo's question before Kivo's own game is there to.
    ASSERT_TRUE(StandInGame::WaitFor([&] { return other.StatusQueries() > 0; }));
    m_game = std::make_unique<StandInGame>(m_folder, arguments);
    EXPECT_EQ(m_game->Port(), other.Port() + 1);
    ASSERT_TRUE(StandInGame::WaitFor([&] { return m_events[GameLink::kGameAnswered] > 0; }));
    EXPECT_EQ(m_link->RunningMap(), "run1");
    EXPECT_EQ(other.ConsoleCommands(), 0);  // no secret ever went there
    ASSERT_TRUE(m_link->Load("m1", Lines("m1")));
    ASSERT_TRUE(StandInGame::WaitFor([&] { return m_game->Map() == "m1"; }));
    EXPECT_EQ(other.Map(), "theirs");
}

TEST_F(GameLinkTest, TheLastStartedTakesThePicks)
{
    StartGame("run1");
    std::unique_ptr<StandInGame> first = std::move(m_game);
    m_events[GameLink::kGameAnswered] = 0;
    StartGame("run2");
    ASSERT_TRUE(m_link->Load("m1", Lines("m1")));
    ASSERT_TRUE(StandInGame::WaitFor([&] { return m_game->Map() == "m1"; }));
    EXPECT_EQ(first->Map(), "run1");
    EXPECT_EQ(first->Loads(), std::vector<std::string>());
}

TEST_F(GameLinkTest, AGameThatEndsWhileKivoSendsTakesNoMoreAndLeavesNoFile)
{
    StartGame("run1");
    const std::function<void()> ended = m_link->EndWatch();
    std::string problem;
    ASSERT_TRUE(m_link->SetNext("next1", Lines("next1"), problem));
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(m_link->Load("m" + std::to_string(i), Lines("m" + std::to_string(i))));
    ASSERT_TRUE(StandInGame::WaitFor([&] { return m_game->Loads().size() >= 3; }));
    m_game->Quit();
    ended();  // as the launch thread says it
    EXPECT_EQ(m_link->TakeNote(), "the game ended: the pick is on the clipboard");
    EXPECT_EQ(m_link->RunningMap(), "");
    EXPECT_FALSE(m_link->Load("late", Lines("late")));
    EXPECT_EQ(KivoFiles(), std::vector<std::string>());
    EXPECT_LT(m_game->Loads().size(), 20u);
}

TEST_F(GameLinkTest, AFolderKivoCannotWriteInStartsTheGameWithoutASession)
{
    // Not a folder at all where defrag/ should be: refused even to the system's administrator.
    std::ofstream(m_folder / "defrag") << "a file";
    std::vector<std::string> arguments;
    ASSERT_TRUE(GameArguments(0, 0, "run1", arguments));
    const std::vector<std::string> before = arguments;
    std::string problem;
    EXPECT_FALSE(m_link->PrepareStart(arguments, problem));
    EXPECT_NE(problem.find("could not write its file into"), std::string::npos) << problem;
    EXPECT_EQ(arguments, before);
    EXPECT_EQ(m_link->RunningMap(), "");
    EXPECT_FALSE(m_link->Load("m1", Lines("m1")));
}

}  // namespace
