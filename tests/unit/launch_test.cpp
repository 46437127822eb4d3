// Tests of the game's command line, its start and Kivo's command line.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <csignal>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#else
extern bool g_refuseJobs;  // tests/unit/refused_job_win32.cpp
#endif

#include "app/command_line.h"
#include "launch/launch.h"
#include "maplist/batch.h"
#include "process/process.h"
#ifdef _WIN32
#include "tests/unit/descendants_win32.h"
#endif
#include "tests/unit/open_handles.h"
#include "tests/unit/standin.h"
#include "tests/unit/temp_file.h"

#ifdef _WIN32
#include "platform/wide_path_win32.h"
#endif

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

// An empty value takes the variable away, as on Windows.
void SetVariable(const char* name, const std::string& value)
{
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    if (value.empty())
        unsetenv(name);
    else
        setenv(name, value.c_str(), 1);
#endif
}

void RestoreVariable(const char* name, const std::pair<bool, std::string>& was)
{
#ifdef _WIN32
    _putenv_s(name, was.second.c_str());  // an empty value removes it
#else
    if (was.first)
        setenv(name, was.second.c_str(), 1);
    else
        unsetenv(name);
#endif
}

void SetSearchPath(const std::string& value)
{
    SetVariable("PATH", value);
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
        for (const char* name : kChanged) {
            const char* value = std::getenv(name);
            m_variables.emplace_back(value != nullptr, value != nullptr ? value : "");
        }
    }
    void TearDown() override
    {
        for (size_t i = 0; i < std::size(kChanged); ++i)
            RestoreVariable(kChanged[i], m_variables[i]);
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

    // The variables tests set, given back as they were (or unset).
    static constexpr const char* kChanged[] = {"HOME", "APPDATA", "KIVO_GAME_FOLDER", "KIVO_GAME"};
    fs::path m_root;
    fs::path m_previous;
    std::string m_path;
    std::vector<std::pair<bool, std::string>> m_variables;  // set, and the value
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
    std::thread(Launch, "quake3 +map run00").join();  // the first start loads what the system keeps loaded
    const size_t handles = OpenHandles();
    ASSERT_GT(handles, 0u);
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

// maplist.bat that ends by itself, that is stopped, that cannot start: each run gives back
// every descriptor or handle it took.
TEST_F(LaunchTest, TheBatchGivesBackEveryHandleHoweverItEnds)
{
    standin::Install(m_root / "game");
#ifdef _WIN32
    std::ofstream("quick.bat") << "@echo done>made.txt\r\n";
    std::ofstream("slow.bat") << "@set KIVO_STANDIN_SECONDS=300\r\n@quake3.exe >playing.txt\r\n";
#else
    std::ofstream("quick.bat") << "echo done >made.txt\n";
    std::ofstream("slow.bat") << "KIVO_STANDIN_SECONDS=300 ./quake3 >playing.txt\n";
#endif
    { MapListBatch(std::string("quick.bat")).WaitFor(60000); }  // the first start loads what the system keeps loaded
    const size_t handles = OpenHandles();
    ASSERT_GT(handles, 0u);
    for (int i = 0; i < 3; ++i) {
        fs::remove("made.txt");
        fs::remove("playing.txt");
        {
            MapListBatch quick(std::string("quick.bat"));
            EXPECT_TRUE(quick.WaitFor(60000));
        }
        EXPECT_TRUE(fs::exists("made.txt"));
        {
            MapListBatch slow(std::string("slow.bat"));
            // Stopped once the program it started plays (it says so each second).
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            const auto playing = [] {
                std::error_code ec;
                const auto size = fs::file_size("playing.txt", ec);
                return !ec && size > 0;
            };
            while (!playing() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ASSERT_TRUE(playing());
            EXPECT_FALSE(slow.WaitFor(0));
            slow.Stop();
        }
        { MapListBatch missing(std::string("not-there.bat")); }
    }
    EXPECT_EQ(OpenHandles(), handles);
}

// Waits up to a minute for the file `name` to hold something; true once it does.
bool WaitUntilWritten(const char* name)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
        std::error_code ec;
        if (fs::file_size(name, ec) > 0 && !ec)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A temporary folder that cannot be written (here one that is not there: root may
// write anywhere else): the batch's reason still reaches the player, or Kivo says
// why it could not.
TEST_F(LaunchTest, TheBatchsReasonIsKeptWithoutATemporaryFolder)
{
#ifdef _WIN32
    std::ofstream("failing.bat") << "@echo no baseq3 or defrag folder here 1>&2\r\n@exit /b 1\r\n";
    const char* const kVariables[] = {"TMP", "TEMP"};
    const std::string kSaid =
        "Kivo could not keep what maplist.bat said on its standard error: no file could be made in the temporary folder ";
#else
    std::ofstream("failing.bat") << "echo no baseq3 or defrag folder here >&2\nexit 1\n";
    const char* const kVariables[] = {"TMPDIR"};
    const std::string kSaid = "no baseq3 or defrag folder here\n";
#endif
    std::vector<std::string> previous;
    for (const char* name : kVariables) {
        const char* value = std::getenv(name);
        previous.push_back(value != nullptr ? value : "");
        SetVariable(name, (m_root / "not-there").string());
    }
    std::string said;
    {
        MapListBatch batch(std::string("failing.bat"));
        EXPECT_TRUE(batch.WaitFor(60000));
        said = batch.ErrorOutput();
    }
    for (size_t i = 0; i < previous.size(); ++i)
        SetVariable(kVariables[i], previous[i]);
    EXPECT_EQ(said.substr(0, kSaid.size()), kSaid) << said;
    EXPECT_FALSE(fs::exists(m_root / "not-there"));
}

// A report variable that Kivo already has (from the shell it was started from) never
// reaches the script: it sees the tree's own report file, or, where none could be made,
// no such variable. The report file is gone once the tree has ended.
TEST_F(LaunchTest, TheScriptSeesOnlyItsOwnReportFile)
{
#ifdef _WIN32
    std::ofstream("report.bat") << "@set KIVO_TEST_REPORT>seen.txt\r\n";
    const char* const kTemporary[] = {"TMP", "TEMP"};
    const std::string kNamed = "KIVO_TEST_REPORT=";
#else
    std::ofstream("report.bat") << "printf '%s\\n' \"$KIVO_TEST_REPORT\" >seen.txt\n";
    const char* const kTemporary[] = {"TMPDIR"};
    const std::string kNamed;
#endif
    SetVariable("KIVO_TEST_REPORT", "stale-report-of-another-run");
    for (const bool temporaryFolder : {true, false}) {
        SCOPED_TRACE(temporaryFolder ? "with a temporary folder" : "without one");
        std::vector<std::string> previous;
        for (const char* name : kTemporary) {
            const char* value = std::getenv(name);
            previous.push_back(value != nullptr ? value : "");
            if (!temporaryFolder)
                SetVariable(name, (m_root / "not-there").string());
        }
        std::string report;
        {
            ScriptTree tree("report.bat", "KIVO_TEST_REPORT");
            report = tree.ReportFile();
            EXPECT_TRUE(tree.WaitFor(60000));
        }
        for (size_t i = 0; i < previous.size(); ++i)
            SetVariable(kTemporary[i], previous[i]);
        EXPECT_EQ(report.empty(), !temporaryFolder);
        std::string line;
        std::getline(std::ifstream("seen.txt", std::ios::binary), line);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        EXPECT_EQ(line, report.empty() ? "" : kNamed + report);
        if (!report.empty()) {
            EXPECT_FALSE(fs::exists(report));
        }
        fs::remove("seen.txt");
    }
    SetVariable("KIVO_TEST_REPORT", "");
}

#ifdef _WIN32
// Kivo in a job that allows no job within it: the batch cannot be put in one of its
// own, and Stop (the progress window's Cancel) still ends it and what it started.
TEST_F(LaunchTest, StopEndsTheBatchThatNoJobHolds)
{
    standin::Install(m_root / "game");
    std::ofstream("slow.bat") << "@set KIVO_STANDIN_SECONDS=300\r\n@quake3.exe >playing.txt\r\n";
    g_refuseJobs = true;
    MapListBatch slow(std::string("slow.bat"));
    g_refuseJobs = false;
    ASSERT_TRUE(WaitUntilWritten("playing.txt"));  // the stand-in says so each second
    std::vector<HANDLE> batch;  // the interpreter and the game it started
    for (const DWORD id : Descendants(GetCurrentProcessId(), "cmd.exe"))
        batch.push_back(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id));
    ASSERT_GE(batch.size(), 2u);
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        slow.Stop();
        stopped = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!stopped && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(stopped) << "Stop still waits";
    for (HANDLE process : batch) {
        if (!stopped)
            TerminateProcess(process, 1);  // so that the test ends
        EXPECT_EQ(WaitForSingleObject(process, stopped ? 0 : INFINITE), WAIT_OBJECT_0);
        CloseHandle(process);
    }
    stopper.join();
}
#else
// Kivo killed while the batch runs, again and again: once its guard has ended, nothing
// of Kivo's is left in the temporary folder. (Killed, Kivo's other threads may outlive
// the one that started the guard, which then still sees Kivo as its parent.)
TEST_F(LaunchTest, KivoKilledWhileTheBatchRunsLeavesNothingInTheTemporaryFolder)
{
    standin::Install(m_root / "game");
    // The game keeps its own temporary files elsewhere: only Kivo's are looked for (a
    // sanitizer's runtime in the game makes one as it starts, and the kill may come then).
    std::ofstream("slow.bat")
        << "echo a reason >&2\necho running >running.txt\nTMPDIR=/tmp KIVO_STANDIN_SECONDS=300 exec ./quake3\n";
    const fs::path temporary = m_root / "tmp";
    fs::create_directories(temporary);
    const std::string owner = (standin::BuildFolder() / "batch_owner").string();
    const std::string variable = "TMPDIR=" + temporary.string();
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "TMPDIR=", 7) != 0)
            env.push_back(*e);
    }
    env.push_back(const_cast<char*>(variable.c_str()));
    env.push_back(nullptr);
    char* argv[] = {const_cast<char*>(owner.c_str()), const_cast<char*>("slow.bat"), nullptr};
    for (int run = 0; run < 100; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        fs::remove("running.txt");
        // A reaper of its own takes in the guard once Kivo is gone, and ends when all have.
        int ids[2];
        ASSERT_EQ(pipe(ids), 0);
        const pid_t reaper = fork();
        ASSERT_GE(reaper, 0);
        if (reaper == 0) {
            prctl(PR_SET_CHILD_SUBREAPER, 1);
            const pid_t kivo = fork();
            if (kivo == 0) {
                execve(argv[0], argv, env.data());
                _exit(127);
            }
            write(ids[1], &kivo, sizeof kivo);
            while (wait(nullptr) > 0 || errno == EINTR) {
            }
            _exit(0);
        }
        close(ids[1]);
        pid_t kivo = -1;
        ASSERT_EQ(read(ids[0], &kivo, sizeof kivo), static_cast<ssize_t>(sizeof kivo));
        close(ids[0]);
        const bool running = WaitUntilWritten("running.txt");  // killed once the batch runs
        kill(kivo, SIGKILL);
        ASSERT_EQ(waitpid(reaper, nullptr, 0), reaper);
        ASSERT_TRUE(running);
        std::vector<std::string> left;
        for (const fs::directory_entry& entry : fs::directory_iterator(temporary))
            left.push_back(entry.path().filename().string());
        ASSERT_EQ(left, std::vector<std::string>{});
    }
}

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

std::string g_said;
void Say(bool, const std::string& text)
{
    g_said += text;
}
void Report(const std::string& text)
{
    g_said += text;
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
    SetLaunchFailureReport(&Report);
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
        SetNamedGame("");
        g_said.clear();

        std::vector<char*> argv{const_cast<char*>("kivo")};
        for (const std::string& arg : c.args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        const int status = FollowCommandLine(static_cast<int>(argv.size()), argv.data(), &Say);
        if (status == kOpenWindow)
            Launch("quake3 +set fs_game defrag +map run01");
        else
            EXPECT_EQ(status, 2);
        EXPECT_NE(g_said.find(c.said), std::string::npos) << g_said;
        const std::vector<standin::Run> runs = standin::Runs(m_root / "game");
        if (c.ran == nullptr) {
            EXPECT_TRUE(runs.empty());
            EXPECT_NE(g_said, "");
            continue;
        }
        EXPECT_EQ(g_said, "");
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_TRUE(fs::equivalent(runs[0].argv0, m_root / (c.ran + exe))) << runs[0].argv0;
        EXPECT_EQ(standin::ArgumentTextOf(runs[0]), "+set fs_game defrag +map run01");
    }
    SetLaunchFailureReport(nullptr);
    SetVariable("KIVO_GAME", "");
    SetNamedGame("");
}

// Kivo's command line with `args` after its name; what it said goes to g_said.
int FollowArguments(const std::vector<std::string>& args)
{
    g_said.clear();
    std::vector<char*> argv{const_cast<char*>("kivo")};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    return FollowCommandLine(static_cast<int>(argv.size()), argv.data(), &Say);
}

// The advice for a missing player's folder is paragraphs that the message box wraps:
// each line ends a sentence.
TEST_F(LaunchTest, ThePlayerFolderAdviceIsNotHardWrapped)
{
    SetVariable("HOME", (m_root / "home").string());
    SetVariable("APPDATA", (m_root / "appdata").string());
    SetVariable("KIVO_GAME_FOLDER", "");
    EXPECT_EQ(FollowArguments({"--player-folder"}), 2);
    // The first line says that the folder cannot be entered, in the system's words.
    size_t lines = 1;
    for (size_t start = g_said.find('\n') + 1, end; (end = g_said.find('\n', start)) != std::string::npos;
         start = end + 1, ++lines)
        EXPECT_EQ(g_said[end - 1], '.') << g_said.substr(start, end - start);
#ifdef _WIN32
    EXPECT_EQ(lines, 3u) << g_said;
#else
    EXPECT_EQ(lines, 4u) << g_said;
#endif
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
        SetNamedGame("");
        EXPECT_EQ(FollowArguments(c.args), 2) << g_said;
        EXPECT_NE(g_said.find("the game must be a program (.exe)"), std::string::npos) << g_said;
        EXPECT_NE(g_said.find("would read &, | and % in a map name as commands"), std::string::npos) << g_said;
    }
    SetVariable("KIVO_GAME", "");
    EXPECT_TRUE(standin::Runs(m_root / "game").empty());
}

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
TEST_F(LaunchTest, ThePlayerFolderIsWindowsOwn)
{
    fs::create_directories(m_root / "home" / ".q3a");
    SetVariable("HOME", (m_root / "home").string());
    SetVariable("KIVO_GAME_FOLDER", "");
    SetVariable("APPDATA", (m_root / "appdata").string());
    EXPECT_EQ(FollowArguments({"--player-folder"}), 2);
    EXPECT_NE(g_said.find("appdata\\Quake3"), std::string::npos) << g_said;
    EXPECT_EQ(g_said.find("~"), std::string::npos) << g_said;
    EXPECT_EQ(g_said.find(".q3a"), std::string::npos) << g_said;
    EXPECT_NE(g_said.find("shortcut's target"), std::string::npos) << g_said;
    fs::create_directories(m_root / "appdata" / "Quake3");
    EXPECT_EQ(FollowArguments({"--player-folder"}), kOpenWindow) << g_said;
    EXPECT_TRUE(fs::equivalent(fs::current_path(), m_root / "appdata" / "Quake3"));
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
         false, "Kivo could not start the game ./oDFe.x64: it is not marked as a program (no execute permission); "
                "`chmod +x './oDFe.x64'` marks it."},
        {"quake3 without execute permission", "quake3", "", fs::perms::owner_read, {}, false,
         "`chmod +x './quake3'`"},
        {"--game naming a file without execute permission", "my game", "", fs::perms::owner_read,
         {"--game", "./my game"}, false, "my game' (--game or KIVO_GAME): it is not marked as a program (no execute "
         "permission); `chmod +x '"},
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
    SetLaunchFailureReport(&Report);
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
        SetNamedGame("");
        const int status = FollowArguments(c.args);
        if (status == kOpenWindow)
            Launch("quake3 +set fs_game defrag +map a;touch${IFS}pwned|$(touch${IFS}pwned)");
        EXPECT_NE(g_said.find(c.said), std::string::npos) << g_said;
        EXPECT_EQ(c.ran, g_said.empty()) << g_said;
        const std::vector<standin::Run> runs = standin::Runs(m_root / "game");
        EXPECT_EQ(runs.size(), c.ran ? 1u : 0u);
        EXPECT_FALSE(fs::exists(m_root / "game" / "pwned"));
        if (c.ran && runs.size() == 1) {
            EXPECT_EQ(runs[0].args, (std::vector<std::string>{"+set", "fs_game", "defrag", "+map",
                                                              "a;touch${IFS}pwned|$(touch${IFS}pwned)"}));
        }
    }
    SetLaunchFailureReport(nullptr);
    SetNamedGame("");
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
    SetNamedGame("");
    for (const auto& c : cases) {
        for (const char* folder : {"game", "bin"})
            for (const fs::directory_entry& entry : fs::directory_iterator(m_root / folder))
                fs::remove_all(entry.path());
        standin::Install(exports, "org.ioquake3.ioquake3");
        for (const std::string& name : c.inGame)
            standin::Install(m_root / "game", name);
        for (const std::string& name : c.onPath)
            standin::Install(m_root / "bin", name);
        Launch("quake3 +set fs_game defrag +map run01");
        const std::vector<standin::Run> runs = standin::Runs(m_root / "game");
        ASSERT_EQ(runs.size(), 1u) << c.ran;
        EXPECT_TRUE(fs::equivalent(runs[0].argv0, m_root / c.ran)) << runs[0].argv0;
        EXPECT_EQ(standin::ArgumentTextOf(runs[0]), "+set fs_game defrag +map run01");
    }
    // None anywhere: the player hears of the launchers too.
    SetLaunchFailureReport(&Report);
    for (const fs::path& folder : {exports, m_root / "game", m_root / "bin"})
        fs::remove_all(folder);
    fs::create_directories(m_root / "game");
    fs::current_path(m_root / "game");
    g_said.clear();
    Launch("quake3 +set fs_game defrag +map run01");
    EXPECT_NE(g_said.find(exports.string() + "/org.ioquake3.ioquake3 and "
                                             "/var/lib/flatpak/exports/bin/org.ioquake3.ioquake3"),
              std::string::npos)
        << g_said;
    SetLaunchFailureReport(nullptr);
}

// The player's folder: KIVO_GAME_FOLDER, else the first of the engines' per-user
// folders that exists, ioquake3's Flatpak folder last.
TEST_F(LaunchTest, ThePlayerFolderIsTheFirstOfTheGamesFolders)
{
    const fs::path home = m_root / "home";
    SetVariable("HOME", home.string());
    SetVariable("KIVO_GAME_FOLDER", "");
    const fs::path flatpak = home / ".var" / "app" / "org.ioquake3.ioquake3" / "data" / "q3a";
    for (const fs::path& made : {flatpak, home / ".local" / "share" / "Quake3", home / ".q3a"}) {
        fs::create_directories(made);
        EXPECT_EQ(FollowArguments({"--player-folder"}), kOpenWindow) << g_said;
        EXPECT_TRUE(fs::equivalent(fs::current_path(), made)) << made;
    }
}

// Kivo started without a folder in a folder that is no game folder (a terminal in the
// home folder) works in the player's folder, when there is one, and says so.
TEST_F(LaunchTest, WithoutAFolderOutsideAGameFolderItWorksInThePlayersFolder)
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
            EXPECT_EQ(g_said, "kivo: no game folder here (no maplistdf.txt, maplist.bat, baseq3/ or defrag/): working "
                              "in the player's folder " + (home / ".q3a").string() + " (as --player-folder)\n");
        else
            EXPECT_EQ(g_said, "");
    }
    fs::current_path(m_root / "game");
}

// The game folder removed under a running Kivo: the player hears that it is gone.
TEST_F(LaunchTest, AGameFolderThatIsGoneIsSaidToBeGone)
{
    SetLaunchFailureReport(&Report);
    SetNamedGame("");
    fs::remove_all(m_root / "game");
    g_said.clear();
    Launch("quake3 +set fs_game defrag +map run01");
    EXPECT_NE(g_said.find("in the game folder (which is gone: it was removed or renamed after Kivo started there)"),
              std::string::npos)
        << g_said;
    SetLaunchFailureReport(nullptr);
    fs::current_path(m_root);
}
#endif

}  // namespace
