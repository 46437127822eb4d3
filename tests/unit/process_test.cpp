// Tests of the programs Kivo starts: the game on its own, and maplist.bat as a tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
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

#include "maplist/batch.h"
#include "process/process.h"
#ifdef _WIN32
#include "tests/unit/descendants_win32.h"
#endif
#include "tests/unit/game_folders.h"
#include "tests/unit/open_handles.h"
#include "tests/unit/standin.h"

namespace fs = std::filesystem;

namespace {

using ProcessTest = GameFoldersTest;

// The program gets each argument whole, as it is: on Windows one with a blank is
// quoted on the command line as its C runtime reads it back, and one without goes
// there as it is, so that the bytes of a map name reach the game unchanged.
TEST_F(ProcessTest, TheProgramGetsEachArgumentWhole)
{
    standin::Install(m_root / "game");
    const std::string program = (m_root / "game" / ("quake3" + std::string(standin::ExecutableSuffix()))).string();
    const std::vector<std::vector<std::string>> cases = {
        {"+set", "fs_game", "defrag", "+map", "run01"},
        {"+map", "a b", "two  blanks", " lead", "trail "},
        {"C:\\Games\\Quake 3\\", "back\\slash", "ends in\\\\"},
        {"say \"hi\" there", "a\\\"b c", "\\\\\" x"},
        {"a&canary", "a|canary", "$(./canary)", "`./canary`", "$HOME", "100%PATH%", "x^y"},
#ifndef _WIN32
        // Elsewhere than on Windows nothing is read again: any word, even an empty one.
        {"", "\"quoted\"", "tab\there", "a;./canary", "'single'"},
#endif
    };
    size_t expected = 0;
    for (const std::vector<std::string>& arguments : cases) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        EXPECT_EQ(RunProgramAndWait(program, arguments, "kivo-game.log"), "");
        const std::vector<standin::Run> runs = standin::Runs(m_root / "game");
        ASSERT_EQ(runs.size(), ++expected);
        EXPECT_EQ(runs.back().args, arguments);
    }
#ifdef _WIN32
    // A word without a blank goes on the command line as it is, quotes and tabs too:
    // the game's own reading of them is the one it always had.
    const std::vector<std::string> asTheyAre = {"+map", "\"quoted\"", "tab\there", "back\\slash\\\""};
    EXPECT_EQ(CommandLineText(asTheyAre), "+map \"quoted\" tab\there back\\slash\\\"");
    EXPECT_EQ(RunProgramAndWait(program, asTheyAre, "kivo-game.log"), "");
    const std::vector<standin::Run> runs = standin::Runs(m_root / "game");
    ASSERT_EQ(runs.size(), expected + 1);
    EXPECT_EQ(standin::ArgumentTextOf(runs.back()), CommandLineText(asTheyAre));
#endif
}

// maplist.bat that ends by itself, that is stopped, that cannot start: each run gives back
// every descriptor or handle it took.
TEST_F(ProcessTest, TheBatchGivesBackEveryHandleHoweverItEnds)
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
TEST_F(ProcessTest, TheBatchsReasonIsKeptWithoutATemporaryFolder)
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
TEST_F(ProcessTest, TheScriptSeesOnlyItsOwnReportFile)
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
// The visible top-level windows of the processes below this one.
std::vector<HWND> WindowsOfDescendants()
{
    struct Search {
        std::vector<DWORD> processes;
        std::vector<HWND> found;
    } search{Descendants(GetCurrentProcessId()), {}};
    EnumWindows(
        [](HWND hwnd, LPARAM into) -> BOOL {
            auto* s = reinterpret_cast<Search*>(into);
            DWORD process = 0;
            GetWindowThreadProcessId(hwnd, &process);
            if (IsWindowVisible(hwnd) &&
                std::find(s->processes.begin(), s->processes.end(), process) != s->processes.end())
                s->found.push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The batch runs from the hot key while the game has the focus: the interpreter shows
// no console window, which would come up in front of the game, and what the batch says
// on its standard error is still kept for the player.
TEST_F(ProcessTest, TheBatchRunsWithoutAWindow)
{
    FreeConsole();  // as Kivo, which has none: the interpreter gets one of its own
    std::ofstream("quiet.bat") << "@echo no maps here 1>&2\r\n@echo running>running.txt\r\n"
                                  ":wait\r\n@if not exist go.txt goto wait\r\n";
    MapListBatch batch(std::string("quiet.bat"));
    ASSERT_TRUE(WaitUntilWritten("running.txt"));
    EXPECT_EQ(WindowsOfDescendants(), std::vector<HWND>());
    const HWND focused = GetForegroundWindow();
    std::ofstream("go.txt") << "go\r\n";
    EXPECT_TRUE(batch.WaitFor(60000));
    EXPECT_EQ(GetForegroundWindow(), focused);
    EXPECT_EQ(batch.ErrorOutput(), "no maps here \r\n");
}

// Kivo in a job that allows no job within it: the batch cannot be put in one of its
// own, and Stop (the progress window's Cancel) still ends it and what it started.
TEST_F(ProcessTest, StopEndsTheBatchThatNoJobHolds)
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
TEST_F(ProcessTest, KivoKilledWhileTheBatchRunsLeavesNothingInTheTemporaryFolder)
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

TEST_F(ProcessTest, GameRunsInASessionOfItsOwnReadingNothing)
{
    // Neither the terminal's Ctrl+C nor its closing reaches a game outside its session.
    standin::Install(m_root / "game");
    const std::string program = (m_root / "game" / "quake3").string();
    EXPECT_EQ(RunProgramAndWait(program, {"+set", "fs_game", "defrag", "+map", "run01"}, "kivo-game.log"), "");
    const std::vector<standin::Run> runs = standin::Runs(m_root / "game");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].sid, runs[0].pid);
    EXPECT_NE(runs[0].sid, std::to_string(getsid(0)));
    EXPECT_EQ(runs[0].input, "/dev/null");
}
#endif

}  // namespace
