#include "app/command_line.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "maplist/maplist.h"

namespace {

#ifdef _WIN32
constexpr const char* kProgram = "Kivo.exe";
#else
constexpr const char* kProgram = "kivo";
#endif

std::string Usage()
{
    return std::string("Usage: ") + kProgram + " [--player-folder | GAME_FOLDER]\n" +
           "       " + kProgram + " --help | --version\n";
}

std::string Help()
{
    return Usage() +
           "\n"
           "Picks a random map of the game folder's maplistdf.txt (made by maplist.bat when\n"
           "missing), copies its name to the clipboard and starts the game on it with\n"
           "\"Start Map\". Ctrl+Alt+S picks again, even while the game has the focus.\n"
           "\n"
           "  GAME_FOLDER      start in this game folder (default: the current folder)\n"
           "  --player-folder  start in $KIVO_GAME_FOLDER when it is set, else in ~/.q3a\n"
           "  --help           print this help and exit\n"
           "  --version        print the version and exit\n"
           "\n"
           "Exit status: 0 when the window is closed, 1 when it cannot open,\n"
           "2 for a wrong command line or a game folder that cannot be entered.\n";
}

int Wrong(CommandLineOutput say, const std::string& what)
{
    say(true, std::string(kProgram) + ": " + what + "\n" + Usage());
    return 2;
}

// The player's own game folder: the one KIVO_GAME_FOLDER names, else the game's
// per-user folder ~/.q3a. Empty when there is no home folder to look in (as on
// Windows, where the game keeps no such folder).
std::string PlayerFolder()
{
    if (const char* named = std::getenv("KIVO_GAME_FOLDER"); named != nullptr && *named != '\0')
        return named;
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0')
        return {};
    return (std::filesystem::path(home) / ".q3a").string();
}

// A folder named by the command line (UTF-8) or by the environment (on Windows in
// the ANSI code page, which is not always UTF-8), as a path.
std::filesystem::path FolderPath(const std::string& text)
{
    try {
        return std::filesystem::u8path(text);
    } catch (const std::exception&) {
        return std::filesystem::path(text);
    }
}

// Whether `folder` holds the map list or the batch file that makes it.
bool HoldsMapList(const std::filesystem::path& folder)
{
    std::error_code ignored;
    return std::filesystem::exists(folder / kMapListFile, ignored) ||
           std::filesystem::exists(folder / kMapListBatch, ignored);
}

} // namespace

int FollowCommandLine(int argc, char** argv, CommandLineOutput say, const std::string& programFolder)
{
    std::string folder;
    bool haveFolder = false;
    bool playerFolder = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            if (arg == "--") {
                optionsEnded = true;
                continue;
            }
            if (arg == "--help") {
                say(false, Help());
                return 0;
            }
            if (arg == "--version") {
                say(false, std::string(kProgram) + " " KIVO_VERSION "\n");
                return 0;
            }
            if (arg != "--player-folder")
                return Wrong(say, "unknown option '" + arg + "'");
            if (haveFolder)
                return Wrong(say, "give one game folder, or --player-folder");
            folder = PlayerFolder();
            if (folder.empty())
                return Wrong(say, "--player-folder: neither KIVO_GAME_FOLDER nor HOME is set");
            haveFolder = true;
            playerFolder = true;
            continue;
        }
        if (haveFolder)
            return Wrong(say, "give one game folder, or --player-folder");
        folder = arg;
        haveFolder = true;
    }
    if (haveFolder) {
        // Everything Kivo reads and starts is relative to the game folder, so it
        // changes into it before anything else.
        std::error_code error;
        std::filesystem::current_path(FolderPath(folder), error);
        if (error) {
            std::string text = std::string(kProgram) + ": cannot enter the game folder '" + folder + "': " +
                               error.message() + "\n";
            if (playerFolder)
                text += std::string(kProgram) + ": --player-folder is the folder KIVO_GAME_FOLDER names, else ~/.q3a\n";
            say(true, text);
            return 2;
        }
    } else if (!programFolder.empty() && !HoldsMapList(".")) {
        // Started elsewhere ("Run as administrator" starts in the system's folder,
        // a shortcut may have no working folder): Kivo's own folder is the game's
        // when its list or batch file lies there.
        const std::filesystem::path own = FolderPath(programFolder);
        std::error_code ignored;
        if (HoldsMapList(own))
            std::filesystem::current_path(own, ignored);
    }
    return kOpenWindow;
}
