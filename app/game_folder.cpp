// The game folder Kivo works in, the same on every system.
#include "app/game_folder.h"

#include <cstdlib>
#include <system_error>

#include "maplist/batch.h"
#include "platform/tell_player.h"

namespace fs = std::filesystem;

fs::path FolderPath(const std::string& text)
{
    try {
        return fs::u8path(text);
    } catch (const std::exception&) {
        // Where paths are wide, u8path throws on text that is not valid UTF-8; such text is then
        // read in the system's narrow encoding.
        return fs::path(text);
    }
}

bool HoldsMapList(const fs::path& folder)
{
    // With an error code nothing is thrown: a folder that cannot be examined counts as holding no
    // list.
    std::error_code ignored;
    return fs::exists(folder / kMapListFile, ignored) || fs::exists(folder / kMapListBatch, ignored);
}

std::string PlayerFolder()
{
    if (const char* named = std::getenv("KIVO_GAME_FOLDER"); named != nullptr && *named != '\0')
        return named;
    const char* base = std::getenv(kUserFilesVariable);
    if (base == nullptr || *base == '\0')
        return {};
    const std::vector<std::string> subfolders = PlayerSubfolders();
    for (const std::string& subfolder : subfolders) {
        fs::path folder = fs::path(base) / subfolder;
        std::error_code error;
        if (fs::is_directory(folder, error))
            return folder.make_preferred().string();
    }
    // Needs PlayerSubfolders() to return at least one name. With HOME=/home/me and none of the
    // folders there, this gives /home/me/.q3a, which EnterGameFolder can then name in its error.
    return (fs::path(base) / subfolders.front()).make_preferred().string();
}

bool EnterGameFolder(const std::optional<std::string>& folder, bool playerFolder, const CommandLineOutput& say,
                     const std::string& programFolder, fs::path& gameFolder)
{
    if (folder) {
        // Everything Kivo reads and starts is relative to the game folder, so it
        // changes into it before anything else.
        std::error_code error;
        fs::current_path(FolderPath(*folder), error);
        if (error) {
            std::string text = PlayerLine("cannot enter the game folder '" + *folder + "': " + error.message());
            // The advice fits only the player's folder; for a folder typed on the command line the
            // system's reason is enough.
            if (playerFolder)
                text += PlayerLine(PlayerFolderAdvice());
            say(true, text);
            return false;
        }
    } else {
        EnterFolderWhenNoneNamed(programFolder, say);
    }
    std::error_code error;
    // Read back after either branch, so that a relative name or the fallback's folder also ends up
    // as an absolute path.
    gameFolder = fs::current_path(error);
    return true;
}
