// Kivo's command line: --help, --version and the game folder to start in.
#include "app/command_line.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "launch/launch.h"
#include "maplist/batch.h"
#include "maplist/maplist.h"
#include "platform/tell_player.h"

namespace {

std::string Usage()
{
    return std::string("Usage: ") + kCommandName + " [--game PROGRAM] [--player-folder | GAME_FOLDER]\n" +
           "       " + kCommandName + " --next | --help | --version\n";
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
#ifdef _WIN32
           "  --player-folder  start in %KIVO_GAME_FOLDER% when it is set, else in\n"
           "                   %APPDATA%\\Quake3\n"
#else
           "  --player-folder  start in $KIVO_GAME_FOLDER when it is set, else in the first\n"
           "                   of ~/.q3a, ~/.local/share/Quake3 and ioquake3's Flatpak\n"
           "                   folder that exists\n"
#endif
           "  --game PROGRAM   \"Start Map\" runs PROGRAM (a path, or a name looked up in\n"
           "                   the game folder, then along PATH); default: $KIVO_GAME,\n"
           "                   else quake3, else the oDFe, Quake3e or ioquake3 found first\n"
           "  --next           ask the Kivo running for this user and display to pick again,\n"
           "                   as Ctrl+Alt+S does (for a key bound in the desktop's settings)\n"
           "  --new-maps-only  start with \"New maps only\" on (the window menu turns it off\n"
           "                   and on): each pick leaves out the maps with a demo of your\n"
           "                   finished run in defrag/demos/ in the selected physics, and\n"
           "                   the maps picked before until every other one was picked\n"
           "  --player NAME    whose demos count (default: the name in the game's\n"
           "                   q3config.cfg; with none, every demo counts)\n"
           "  --help           print this help and exit\n"
           "  --version        print the version and exit\n"
           "\n"
           "Exit status: 0 when the window is closed, 1 when it cannot open,\n"
           "2 for a wrong command line, a game folder that cannot be entered or a game\n"
           "program that cannot be found. --next: 0 once the running Kivo was asked,\n"
           "1 when none runs.\n";
}

int Wrong(CommandLineOutput say, const std::string& what)
{
    say(true, PlayerLine(what) + Usage());
    return 2;
}

// The player's own game folder: the one KIVO_GAME_FOLDER names (an explicit
// choice, used even when it is wrong, so that the player hears of it), else the
// first of the engines' per-user folders that exists, else the first of them.
// Empty when there is no folder to look in.
std::string PlayerFolder()
{
    if (const char* named = std::getenv("KIVO_GAME_FOLDER"); named != nullptr && *named != '\0')
        return named;
#ifdef _WIN32
    // Windows' own place for a user's files (where ioquake3 keeps its folder), never
    // HOME, which Git's and MSYS's shells set.
    const char* base = std::getenv("APPDATA");
    const char* const subfolders[] = {"Quake3"};
#else
    const char* base = std::getenv("HOME");
    const char* const subfolders[] = {".q3a", ".local/share/Quake3", ".var/app/org.ioquake3.ioquake3/data/q3a"};
#endif
    if (base == nullptr || *base == '\0')
        return {};
    for (const char* subfolder : subfolders) {
        std::filesystem::path folder = std::filesystem::path(base) / subfolder;
        std::error_code error;
        if (std::filesystem::is_directory(folder, error))
            return folder.make_preferred().string();
    }
    return (std::filesystem::path(base) / subfolders[0]).make_preferred().string();
}

// What a player who started Kivo from the menu or a shortcut can do when its folder
// is missing: paragraphs that the message box wraps as its width allows.
std::string PlayerFolderAdvice()
{
#ifdef _WIN32
    return "--player-folder is the folder KIVO_GAME_FOLDER names, else %APPDATA%\\Quake3, the folder "
           "ioquake3 keeps your maps and settings in.\n"
           "Put Kivo.exe in your game folder and start it there, or name the game folder in the shortcut's "
           "target (Kivo.exe \"C:\\Games\\Quake3\"), or set KIVO_GAME_FOLDER to it.";
#else
    return "--player-folder is the folder KIVO_GAME_FOLDER names, else ~/.q3a, ~/.local/share/Quake3 or "
           "ioquake3's Flatpak folder ~/.var/app/org.ioquake3.ioquake3/data/q3a, the folder the game keeps your "
           "maps and settings in.\n"
           "Start the game once, or create the folder (mkdir ~/.q3a) and put your maps in its defrag/ folder; "
           "or start Kivo in your game folder (kivo GAME_FOLDER).\n"
           "To change where the menu entry starts Kivo, copy /usr/share/applications/kivo.desktop to "
           "~/.local/share/applications/ and change its Exec line to kivo GAME_FOLDER.";
#endif
}

// KIVO_GAME as written: quotes around the whole value, as Windows users write a
// path with blanks, are no part of the name.
std::string Unquoted(const std::string& value)
{
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value;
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

#ifndef _WIN32
// Whether `folder` looks like a game folder: its list, its batch file or the game's folders.
bool HoldsGame(const std::filesystem::path& folder)
{
    std::error_code ignored;
    return HoldsMapList(folder) || std::filesystem::is_directory(folder / "baseq3", ignored) ||
           std::filesystem::is_directory(folder / "defrag", ignored);
}
#endif

} // namespace

Options& CommandLineOptions()
{
    static Options options;
    return options;
}

int FollowCommandLine(int argc, char** argv, CommandLineOutput say, const std::string& programFolder)
{
    std::string folder;
    bool haveFolder = false;
    bool playerFolder = false;
    bool optionsEnded = false;
    const char* game = std::getenv("KIVO_GAME");
    std::string gameName = game != nullptr ? Unquoted(game) : "";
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
            if (arg == "--next") {
                if (argc != 2)
                    return Wrong(say, "--next takes nothing else");
                return kAskForPick;
            }
            if (arg == "--version") {
                say(false, std::string(kCommandName) + " " KIVO_VERSION "\n");
                return 0;
            }
            if (arg == "--game") {
                if (i + 1 == argc || argv[i + 1][0] == '\0')
                    return Wrong(say, "--game needs the game's PROGRAM");
                gameName = argv[++i];
                continue;
            }
            if (arg == "--new-maps-only") {
                CommandLineOptions().newMapsOnly = true;
                continue;
            }
            if (arg == "--player") {
                if (i + 1 == argc || argv[i + 1][0] == '\0')
                    return Wrong(say, "--player needs the player's NAME");
                CommandLineOptions().player = argv[++i];
                continue;
            }
            if (arg != "--player-folder")
                return Wrong(say, "unknown option '" + arg + "'");
            if (haveFolder)
                return Wrong(say, "give one game folder, or --player-folder");
            folder = PlayerFolder();
            if (folder.empty())
#ifdef _WIN32
                return Wrong(say, "--player-folder: neither KIVO_GAME_FOLDER nor APPDATA is set");
#else
                return Wrong(say, "--player-folder: neither KIVO_GAME_FOLDER nor HOME is set");
#endif
            haveFolder = true;
            playerFolder = true;
            continue;
        }
        if (haveFolder)
            return Wrong(say, "give one game folder, or --player-folder");
        folder = arg;
        haveFolder = true;
    }
    // A path to the game is the player's, from where Kivo was started; a name is
    // looked up from the game folder, as quake3 is.
    const bool gameIsPath = std::filesystem::path(gameName).has_parent_path();
    if (gameIsPath) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(gameName, error);
        if (!error)
            gameName = absolute.string();
    }
    if (haveFolder) {
        // Everything Kivo reads and starts is relative to the game folder, so it
        // changes into it before anything else.
        std::error_code error;
        std::filesystem::current_path(FolderPath(folder), error);
        if (error) {
            std::string text = PlayerLine("cannot enter the game folder '" + folder + "': " + error.message());
            if (playerFolder)
                text += PlayerLine(PlayerFolderAdvice());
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
#ifndef _WIN32
    else if (!HoldsGame(".")) {
        // A terminal in the home folder is no game folder: maplist.bat would leave a
        // list there that goes stale. The player's folder is the game's, as from the menu.
        const std::string player = PlayerFolder();
        std::error_code error;
        if (!player.empty() && std::filesystem::is_directory(player, error)) {
            std::filesystem::current_path(player, error);
            if (!error)
                say(true, PlayerLine(std::string("no game folder here (no ") + kMapListFile + ", " + kMapListBatch +
                                     ", baseq3/ or defrag/): working in the player's folder " + player +
                                     " (as --player-folder)"));
        }
    }
#endif
    if (!gameName.empty()) {
        std::string problem;
        const std::string program = FindNamedGame(gameName, problem);
        if (!problem.empty()) {
            say(true, PlayerLine(std::string(program.empty() ? "cannot find" : "cannot start") + " the game '" +
                                 (program.empty() ? gameName : program) + "' (--game or KIVO_GAME): " + problem));
            return 2;
        }
        SetNamedGame(program);
    }
    return kOpenWindow;
}
