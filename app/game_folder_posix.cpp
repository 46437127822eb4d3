// The game folder Kivo works in, on Linux and other POSIX systems.
#include <system_error>

#include "app/game_folder.h"
#include "maplist/batch.h"
#include "platform/tell_player.h"

namespace fs = std::filesystem;

namespace {
// Whether `folder` looks like a game folder: its list, its batch file or the game's folders.
bool HoldsGame(const fs::path& folder)
{
    std::error_code ignored;
    return HoldsMapList(folder) || fs::is_directory(folder / "baseq3", ignored) ||
           fs::is_directory(folder / "defrag", ignored);
}
}  // namespace

const char* const kUserFilesVariable = "HOME";

std::vector<std::string> PlayerSubfolders()
{
    return {".q3a", ".local/share/Quake3", ".var/app/org.ioquake3.ioquake3/data/q3a"};
}

std::string PlayerFolderAdvice()
{
    return "Make this folder and put your maps in its defrag folder (or start the game once, which makes it), "
           "then start Kivo again.\n"
           "Kivo started from the menu looks for the folder the game keeps your maps and settings in: ~/.q3a, "
           "~/.local/share/Quake3 or ioquake3's Flatpak folder ~/.var/app/org.ioquake3.ioquake3/data/q3a, or the "
           "one KIVO_GAME_FOLDER names.\n"
           "Kivo started from a terminal works in the game folder it is given: kivo GAME_FOLDER. To make the menu "
           "entry start it there, copy /usr/share/applications/kivo.desktop to ~/.local/share/applications/ and "
           "change its Exec line to kivo GAME_FOLDER.";
}

void EnterFolderWhenNoneNamed(const std::string&, const CommandLineOutput& say)
{
    // A terminal in the home folder is no game folder: maplist.bat would leave a
    // list there that goes stale. The player's folder is the game's, as from the menu.
    if (HoldsGame("."))
        return;
    const std::string player = PlayerFolder();
    std::error_code error;
    if (player.empty() || !fs::is_directory(player, error))
        return;
    fs::current_path(player, error);
    if (!error)
        say(true,
            PlayerLine(std::string("no game folder here (no ") + kMapListFile + ", " + kMapListBatch +
                       ", baseq3/ or defrag/): working in the player's folder " + player + " (as --player-folder)"));
}
