// The game's command line and the launch thread, the same on every system.
#include "launch/launch.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "process/process.h"

namespace fs = std::filesystem;

namespace {
// In the game folder: where the game's output goes when Kivo's is a pipe.
constexpr const char* kGameLog = "kivo-game.log";

std::atomic<LaunchFailureReport> g_report{nullptr};
// Set once at start-up, before any launch thread exists.
std::string g_namedGame;

// Whether the program FindProgram found lies in the working directory, the game folder.
bool InWorkingDirectory(const std::string& program)
{
    std::error_code error;
    return fs::equivalent(fs::path(program).parent_path(), fs::current_path(), error);
}

std::string Listed(const std::vector<std::string>& names)
{
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}
}  // namespace

bool ComposeCommandLine(int physics, int mode, const char* mapText, char (&commandLine)[kCommandLineSize])
{
    // "+set": the engine sets df_promode before the map loads. A bare "+df_promode 1"
    // is a console command that the engine drops while the defrag code, which
    // creates the variable, has not loaded yet: on a fresh profile CPM started VQ3.
    static const char* const kPhysicsPrefix[] = {"", "+set df_promode 1 "};
    static const char* const kModeFormat[] = {
        "quake3 +set fs_game defrag %s+map %s",
        "quake3 +set fs_game defrag %s+devmap %s +set df_gametype 2",
    };
    if (physics < 0 || physics > 1 || mode < 0 || mode > 1)
        return false;
    const int length = std::snprintf(commandLine, sizeof commandLine, kModeFormat[mode], kPhysicsPrefix[physics], mapText);
    // A line that does not fit would start the game on a cut map name: start nothing.
    return length >= 0 && length < kCommandLineSize;
}

void SetLaunchFailureReport(LaunchFailureReport report)
{
    g_report = report;
}

std::string FindNamedGame(const std::string& name, std::string& problem)
{
    const bool isPath = fs::path(name).has_parent_path();
    std::string program = isPath ? WithExecutableSuffix(name) : FindProgram(name);
    if (program.empty() || !IsFile(program)) {
        problem = isPath ? "no such program" : "no such program in the game folder or along the search path (PATH)";
        return {};
    }
    problem = WhyItCannotRun(program);
    return program;
}

void SetNamedGame(const std::string& program)
{
    g_namedGame = program;
}

std::string FindGame(std::string& lookedFor)
{
    if (!g_namedGame.empty()) {
        if (IsFile(g_namedGame))
            return g_namedGame;
        lookedFor = g_namedGame + ", the game named with --game or KIVO_GAME";
        return {};
    }
    if (std::string quake3 = FindProgram("quake3"); !quake3.empty())
        return quake3;
    // Every engine in the working directory (where FindProgram looks first) comes
    // before any along the search path.
    std::string onSearchPath;
    for (const std::string& name : EngineNames()) {
        std::string program = FindProgram(name);
        if (!program.empty() && InWorkingDirectory(program))
            return program;
        if (onSearchPath.empty())
            onSearchPath = std::move(program);
    }
    if (!onSearchPath.empty())
        return onSearchPath;
    const std::vector<std::string> fixedPaths = EngineFixedPaths();
    for (const std::string& path : fixedPaths)
        if (IsFile(path))
            return path;
    std::vector<std::string> names{WithExecutableSuffix("quake3")};
    for (const std::string& name : EngineNames())
        names.push_back(WithExecutableSuffix(name));
    std::error_code error;
    const std::string folder = fs::current_path(error).string();
    // A game folder removed or renamed under a running Kivo has no name left to show.
    lookedFor = Listed(names) + " in the game folder (" +
                (error ? "which is gone: it was removed or renamed after Kivo started there" : folder) +
                ") and along the search path (PATH)";
    if (!fixedPaths.empty())
        lookedFor += ", and " + Listed(fixedPaths);
    return {};
}

unsigned LaunchThreadProc(void* request)
{
    const std::unique_ptr<char[]> commandLine(static_cast<char*>(request));
    const std::string line = commandLine.get();
    const size_t blank = line.find(' ');
    const std::string argumentText = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    std::string lookedFor;
    const std::string program = FindGame(lookedFor);
    std::string failure;
    if (program.empty()) {
        failure = "Kivo found no game to start. It looked for " + lookedFor + ".";
    } else {
        std::string reason = WhyItCannotRun(program);
        if (reason.empty())
            reason = RunProgramAndWait(program, argumentText, kGameLog);
        if (!reason.empty())
            failure = "Kivo could not start the game " + program + ": " + reason + ".";
    }
    if (!failure.empty())
        if (const LaunchFailureReport report = g_report)
            report(failure + "\n\nName the game to start with --game PROGRAM on Kivo's command line (a path, or a "
                             "name looked up in the game folder and along the search path), or with KIVO_GAME.");
    return 0;
}
