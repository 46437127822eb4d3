// The game folder Kivo works in, on Windows.
#include <system_error>

#include "app/game_folder.h"

namespace fs = std::filesystem;

// Windows' own place for a user's files (where ioquake3 keeps its folder), never
// HOME, which Git's and MSYS's shells set.
const char* const kUserFilesVariable = "APPDATA";

std::vector<std::string> PlayerSubfolders() { return {"Quake3"}; }

std::string PlayerFolderAdvice()
{
    return "Put Kivo.exe in your game folder and start it there, or make this folder and put your maps in its "
           "defrag folder.\n"
           "--player-folder is the folder KIVO_GAME_FOLDER names, else %APPDATA%\\Quake3, the folder ioquake3 "
           "keeps your maps and settings in; to start Kivo in another, name it in the shortcut's target "
           "(Kivo.exe \"C:\\Games\\Quake3\") or set KIVO_GAME_FOLDER to it.";
}

void EnterFolderWhenNoneNamed(const std::string& programFolder, const CommandLineOutput&)
{
    // Started elsewhere ("Run as administrator" starts in the system's folder, a
    // shortcut may have no working folder): Kivo's own folder is the game's when its
    // list or batch file lies there.
    if (programFolder.empty() || HoldsMapList("."))
        return;
    const fs::path own = FolderPath(programFolder);
    std::error_code ignored;
    if (HoldsMapList(own))
        fs::current_path(own, ignored);
}
