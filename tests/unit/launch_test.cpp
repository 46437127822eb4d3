#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "launch/launch.h"
#include "tests/unit/standin.h"
#include "tests/unit/temp_file.h"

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
        {1, 0, "run01", "quake3 +set fs_game defrag +df_promode 1 +map run01", 51},
        {0, 1, "run01", "quake3 +set fs_game defrag +devmap run01 +set df_gametype 2", 59},
        {1, 1, "0 maps in maplist",
         "quake3 +set fs_game defrag +df_promode 1 +devmap 0 maps in maplist +set df_gametype 2", 85},
        {1, 1, map79, nullptr, 147},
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
    EXPECT_TRUE(ComposeCommandLine(1, 1, std::string(231, 'x').c_str(), line));  // 299 characters
    EXPECT_FALSE(ComposeCommandLine(1, 1, std::string(232, 'x').c_str(), line));
}

void SetSearchPath(const std::string& value)
{
#ifdef _WIN32
    _putenv_s("PATH", value.c_str());
#else
    setenv("PATH", value.c_str(), 1);
#endif
}

// A game folder as the working directory, a second folder on the search path.
class LaunchTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_root = NewTempFolder("kivo-launch-");
        fs::create_directories(m_root / "game");
        fs::create_directories(m_root / "bin");
        m_previous = fs::current_path();
        fs::current_path(m_root / "game");
        const char* path = std::getenv("PATH");
        m_path = path != nullptr ? path : "";
        SetSearchPath((m_root / "bin").string());
    }
    void TearDown() override
    {
        SetSearchPath(m_path);
        fs::current_path(m_previous);
        fs::remove_all(m_root);
    }

    static void Launch(const char* line)
    {
        char* request = new char[std::strlen(line) + 1];
        std::strcpy(request, line);
        EXPECT_EQ(LaunchThreadProc(request), 0u);
    }

    fs::path m_root;
    fs::path m_previous;
    std::string m_path;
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
        Launch(line);
        const std::vector<standin::Run> runs = standin::Runs(m_root / "game");
        ASSERT_EQ(runs.size(), ++expected) << map;
        const standin::Run& run = runs.back();
        // Windows: the whole line, as composed; elsewhere: its words split at each blank.
        EXPECT_EQ(standin::CommandLineOf(run), line) << map;
        EXPECT_TRUE(fs::equivalent(run.cwd, m_root / "game"));
    }
}

TEST_F(LaunchTest, AThousandLaunchesLeaveNoThreadOrProcessBehind)
{
    standin::Install(m_root / "game");
    constexpr int kLaunches = 1000;
    std::atomic<int> finished{0};
    for (int i = 0; i < kLaunches; ++i) {
        const std::string line = "quake3 +set fs_game defrag +map run" + std::to_string(i);
        char* request = new char[line.size() + 1];
        std::memcpy(request, line.c_str(), line.size() + 1);
        // As "Start Map" does: a thread of its own that nobody waits for.
        std::thread([request, &finished] {
            LaunchThreadProc(request);
            ++finished;
        }).detach();
    }
    // Under Wine a thousand process starts take about a minute: wait by the clock, generously.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
    while (finished < kLaunches && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(finished, kLaunches);
#ifdef _WIN32
    // Wine loses an append now and then when a thousand processes write one file at once.
    EXPECT_GE(standin::Runs(m_root / "game").size(), static_cast<size_t>(kLaunches) * 99 / 100);
#else
    EXPECT_EQ(standin::Runs(m_root / "game").size(), static_cast<size_t>(kLaunches));
    // Every game was waited for: no child is left, not even a zombie.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
#endif
}

#ifndef _WIN32
TEST_F(LaunchTest, GameRunsInASessionOfItsOwnReadingNothing)
{
    // Neither the terminal's Ctrl+C nor its closing reaches a game outside its session.
    standin::Install(m_root / "game");
    Launch("quake3 +set fs_game defrag +map run01");
    const std::vector<standin::Run> runs = standin::Runs(m_root / "game");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].sid, runs[0].pid);
    EXPECT_NE(runs[0].sid, std::to_string(getsid(0)));
    EXPECT_EQ(runs[0].input, "/dev/null");
}
#endif

TEST_F(LaunchTest, MissingGameEndsTheLaunchQuietly)
{
    Launch("quake3 +set fs_game defrag +map run01");
    EXPECT_FALSE(fs::exists(m_root / "game" / "quake3-standin.log"));
}

}  // namespace
