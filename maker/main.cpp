// kivo-maplist: writes maplistdf.txt in the game folder (by default the
// working directory) from the maps installed in its baseq3/ and defrag/ folders.
#include <exception>
#include <iostream>
#include <string_view>

#include "common/map_list_contract.h"
#include "files/file.h"
#include "maker/map_list.h"
#include "maker/system.h"

namespace fs = std::filesystem;

namespace {

// One string literal, joined from pieces around the platform's own folders. The full stop that
// ends the folder sentence opens the piece after #endif, so neither branch may end with one.
constexpr const char* kUsage =
    "Usage: kivo-maplist [--help] [--version] [GAME_FOLDER]\n"
    "Writes GAME_FOLDER/maplistdf.txt, the list of the maps installed in its baseq3/\n"
    "and defrag/ folders"
#ifndef _WIN32
    " and in those of ~/.q3a/, ~/.local/share/Quake3/\n"
    "and ~/.var/app/org.ioquake3.ioquake3/data/q3a/ that exist"
#else
    " and in those of %APPDATA%\\Quake3\\ when it exists"
#endif
    ".\nGAME_FOLDER is the current folder when none is given. Beside the list,\n"
    "maplistdf.txt.maps says what the archives say of each map (for Kivo's filters).\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit status: 0 when every archive and folder was read and the list written,\n"
    "1 when any could not be read or the list could not be written, 2 for a wrong command line.\n"
    "While KIVO_MAPLIST_PROGRESS names an existing file, lines \"DONE TOTAL\" are\n"
    "appended to it as the archives and map folders are read.\n";

// Returns the exit status. Arguments are taken in order and the first one that settles the matter
// returns at once: with "--help --bogus" the help is shown and the status is 0, while "--bogus
// --help" gives 2.
int Run(int argc, char** argv)
{
    const std::vector<std::string> arguments = ProgramArguments(argc, argv);
    fs::path game;
    bool folderGiven = false;
    bool optionsEnded = false;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view arg = arguments[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg == "--help") {
            std::cout << kUsage;
            return 0;
        } else if (!optionsEnded && arg == "--version") {
            std::cout << "kivo-maplist " KIVO_VERSION "\n";
            // A lone "-" is one character long, so it is not an option but falls through to be the
            // game folder, as does "-maps" after "--".
            return 0;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            std::cerr << "kivo-maplist: unknown option " << arg << "\n" << kUsage;
            return 2;
        } else if (folderGiven) {
            std::cerr << "kivo-maplist: more than one game folder given\n" << kUsage;
            return 2;
        } else {
            // The argument is read as UTF-8. A path made straight from a narrow string would use
            // the system's code page on Windows and miss folders with other letters.
            game = fs::u8path(arg);
            folderGiven = true;
        }
    }

    std::error_code ec;
    if (!folderGiven) {
        game = fs::current_path(ec);
        if (ec) {
            std::cerr << "kivo-maplist: cannot find the current folder, the game folder: " << ec.message() << "\n";
            return 1;
        }
    } else if (!fs::is_directory(game, ec)) {
        std::cerr << "kivo-maplist: cannot use " << game.string()
                  << " as the game folder: " << (ec ? ec.message() : "not a folder") << "\n";
        return 1;
    }

    // The progress file is the waiting program's: used only as it is, and never at the cost of the list.
    File progressFile;
    const fs::path progressPath = EnvironmentPath(kMapListProgressVariable);
    // With no path, or a file that does not open, progressFile stays closed and `write` stays
    // empty. The error left in `ec` is not looked at again, so the list is made all the same.
    if (!progressPath.empty())
        progressFile = File::OpenForAppending(progressPath, ec);
    ProgressReport::Writer write;
    if (progressFile.IsOpen()) {
        // The lambda holds progressFile by reference, so the file must stay declared before
        // `progress` and live as long as it. A failed write is dropped and does not touch the exit
        // status.
        write = [&progressFile](std::string_view line) {
            std::error_code ignored;
            progressFile.Write(line, ignored);
        };
    }
    ProgressReport progress(write);
    return MakeMapList(LongPathForm(game), progress, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv)
{
    // What Run throws, such as a failed allocation or a filesystem error, ends as one message and
    // status 1 instead of an abort.
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "kivo-maplist: " << e.what() << "\n";
        return 1;
    }
}
