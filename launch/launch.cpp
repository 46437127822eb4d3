// The game's arguments and the program that takes them, the same on every system.
#include "launch/launch.h"

#include <cstring>
#include <system_error>
#include <utility>

#include "platform/tell_player.h"
#include "process/process.h"

namespace fs = std::filesystem;

namespace {
// In the game folder: where the game's output goes when Kivo's is a pipe.
constexpr const char* kGameLog = "kivo-game.log";

// Whether the program FindProgram found lies in the game folder.
bool InGameFolder(const std::string& program, const fs::path& gameFolder)
{
    std::error_code error;
    return fs::equivalent(fs::path(program).parent_path(), gameFolder, error);
}

std::string Listed(const std::vector<std::string>& names)
{
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}
}  // namespace

bool GameArguments(int physics, int mode, const std::string& mapText, std::vector<std::string>& arguments)
{
    if (physics < 0 || physics > 1 || mode < 0 || mode > 1)
        return false;
    std::vector<std::string> words{"+set", "fs_game", "defrag"};
    // "+set": the engine sets df_promode before the map loads. A bare "+df_promode 1"
    // is a console command that the engine drops while the defrag code, which
    // creates the variable, has not loaded yet: on a fresh profile CPM started VQ3.
    if (physics == 1)
        words.insert(words.end(), {"+set", "df_promode", "1"});
    words.push_back(mode == 0 ? "+map" : "+devmap");
    for (size_t start = 0;;) {
        const size_t blank = mapText.find(' ', start);
        words.push_back(mapText.substr(start, blank - start));
        if (blank == std::string::npos)
            break;
        start = blank + 1;
    }
    if (mode == 1)
        words.insert(words.end(), {"+set", "df_gametype", "2"});
    size_t length = std::strlen("quake3");
    for (const std::string& word : words)
        length += 1 + word.size();
    if (length >= static_cast<size_t>(kCommandLineSize))
        return false;
    arguments = std::move(words);
    return true;
}

bool ComposeCommandLine(int physics, int mode, const char* mapText, char (&commandLine)[kCommandLineSize])
{
    std::vector<std::string> arguments;
    if (!GameArguments(physics, mode, mapText, arguments))
        return false;
    std::string line = "quake3";
    for (const std::string& argument : arguments)
        line += " " + argument;
    std::memcpy(commandLine, line.c_str(), line.size() + 1);
    return true;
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

const char kGameOnCommandLine[] =
    "--game PROGRAM on Kivo's command line (a path, or a name looked up in the game "
    "folder and along the search path), or KIVO_GAME";

std::string FindGame(const std::string& namedGame, const std::string& chosenGame, const fs::path& gameFolder,
                     std::string& lookedFor)
{
    if (!namedGame.empty()) {
        if (IsFile(namedGame))
            return namedGame;
        lookedFor = namedGame + ", the game named with --game or KIVO_GAME";
        return {};
    }
    if (!chosenGame.empty()) {
        if (IsFile(chosenGame))
            return chosenGame;
        lookedFor = chosenGame +
                    ", the game you chose in Kivo, which is not there any more: it was moved, renamed "
                    "or removed";
        return {};
    }
    if (std::string quake3 = FindProgram("quake3"); !quake3.empty())
        return quake3;
    // A program that resolved no game folder (a test) works in its working directory.
    const fs::path folder = gameFolder.empty() ? fs::path(".") : gameFolder;
    // Every engine in the game folder (where FindProgram looks first) comes before
    // any along the search path.
    std::string onSearchPath;
    for (const std::string& name : EngineNames()) {
        std::string program = FindProgram(name);
        if (!program.empty() && InGameFolder(program, folder))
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
    // A game folder removed or renamed under a running Kivo has no name left to show.
    lookedFor =
        Listed(names) + " in the game folder (" +
        (fs::is_directory(folder, error) ? folder.string()
                                         : "which is gone: it was removed or renamed after Kivo started there") +
        ") and along the search path (PATH)";
    if (!fixedPaths.empty())
        lookedFor += ", and " + Listed(fixedPaths);
    return {};
}

std::string RunGame(const std::string& namedGame, const std::string& chosenGame, const fs::path& gameFolder,
                    const std::vector<std::string>& arguments)
{
    std::string lookedFor;
    const std::string program = FindGame(namedGame, chosenGame, gameFolder, lookedFor);
    if (program.empty())
        return "Kivo found no game to start. It looked for " + lookedFor + ".";
    std::string reason = WhyItCannotRun(program);
    if (reason.empty())
        reason = RunProgramAndWait(program, arguments, kGameLog);
    if (reason.empty())
        return {};
    return "Kivo could not start the game " + program + ": " + reason + ".";
}
