// Kivo's command line: its words read, then followed.
#include "app/command_line.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/game_folder.h"
#include "launch/launch.h"
#include "pick/map_filter.h"
#include "platform/tell_player.h"

namespace {

// Each line ends with a newline, so a caller can put an error line before this text or the option
// list after it.
std::string Usage()
{
    // The 8 stands for "Usage: " (7 characters) and the blank after the command's name, so the
    // continuation lines start under the first option: a name of four letters gives 12 blanks. The
    // last line's 7 blanks put the second name under the first.
    const std::string indent(std::string(kCommandName).size() + 8, ' ');
    return std::string("Usage: ") + kCommandName + " [--game PROGRAM] [--new-maps-only] [--player NAME]\n" + indent +
           "[--defrag-only] [--for-physics] [--style STYLE]\n" + indent + "[--show-map] [--in-game]\n" + indent +
           "[--player-folder | GAME_FOLDER]\n" + "       " + kCommandName + " --next | --help | --version\n";
}

// The help in each system's terms: its variables, its paths, its sessions.
#ifdef _WIN32
#define KIVO_VARIABLE(name) "%" name "%"
#define KIVO_DEMOS "defrag\\demos\\"
#define KIVO_WHERE "on this desktop"
#else
// These must expand to string literals, since Help() joins them to their neighbours at compile
// time: KIVO_VARIABLE("KIVO_GAME") gives $KIVO_GAME here and %KIVO_GAME% on Windows.
#define KIVO_VARIABLE(name) "$" name
#define KIVO_DEMOS "defrag/demos/"
#define KIVO_WHERE "for this user and display"
#endif

// The text is written by hand: an option added to ParseCommandLine shows up neither here nor in
// Usage() until it is added to both.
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
           "                   the game folder, then along PATH); default: " KIVO_VARIABLE("KIVO_GAME") ",\n"
           "                   else quake3, else the oDFe, Quake3e or ioquake3 found first\n"
           "  --next           ask the Kivo running " KIVO_WHERE " to pick again,\n"
           "                   as Ctrl+Alt+S does (for a key bound in the desktop's settings)\n"
           "  --new-maps-only  start with \"New maps only\" on (the window menu turns it off\n"
           "                   and on): each pick leaves out the maps with a demo of your\n"
           "                   finished run in " KIVO_DEMOS " in the selected physics, and\n"
           "                   the maps picked before until every other one was picked\n"
           "  --in-game        start with \"Load picks in the game\" on (the window menu\n"
           "                   turns it off and on): each pick loads in the game that\n"
           "                   Start Map started, and a key bound in the game to\n"
           "                   \"vstr kivo_next\" loads a new random map\n"
           "  --player NAME    whose demos count (default: the name in the game's\n"
           "                   q3config.cfg; with none, every demo counts)\n"
           "  --defrag-only    start with \"Defrag maps only\" on: only maps with a .defi\n"
           "  --for-physics    start with \"Maps for this physics\" on: only maps whose\n"
           "                   .defi allows the selected physics\n"
           "  --style STYLE    only maps of this style: run, accuracy, level or training\n"
           "                   (the filters are read from maplistdf.txt.maps, which\n"
           "                   kivo-maplist writes; the window menu changes each)\n"
           "  --show-map       start with \"Show the map\" on (the window menu turns it off\n"
           "                   and on): the selected map's picture, its name, author,\n"
           "                   style, physics and your best time beside the chooser\n"
           "  --help           print this help and exit\n"
           "  --version        print the version and exit\n"
           "\n"
           "Exit status: 0 when the window is closed, 1 when it cannot open,\n"
           "2 for a wrong command line, a game folder that cannot be entered or a game\n"
           "program that cannot be found. --next: 0 once the running Kivo was asked,\n"
           "1 when none runs.\n";
}

#undef KIVO_VARIABLE
#undef KIVO_DEMOS
#undef KIVO_WHERE

// KIVO_GAME as written: quotes around the whole value, as Windows users write a
// path with blanks, are no part of the name.
std::string Unquoted(const std::string& value)
{
    // The length check keeps a lone quote from counting as both the opening and the closing one. A
    // value of just two quotes becomes empty, which FollowCommandLine treats as no game named.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    // A quote at one end only is left in place, as part of the name.
    return value;
}

}  // namespace

std::string NoPickBoxText(const std::string& why)
{
    // `why` is placed inside a sentence that gets its full stop here, so it has to come without
    // one.
    return "No new map was picked: " + why +
           ".\n\n"
           "The key picks in the Kivo running: start Kivo first ("
#ifdef _WIN32
           "Kivo.exe in your game folder"
#else
           "from the menu"
#endif
           "), then press the key while you play.";
}

// Words are read from left to right, and the first one that settles the outcome ends the reading:
// "--help --bogus" gives Help, while "--bogus --help" gives Wrong. Words after that point are not
// checked.
CommandLine ParseCommandLine(int argc, const char* const* argv)
{
    CommandLine line;
    // Returns a copy of `line` that keeps what earlier words set. FollowCommandLine depends on
    // this: it looks at playerFolder whatever the outcome is.
    const auto outcome = [&line](CommandLine::Outcome outcome, std::string wrong = {}) {
        line.outcome = outcome;
        line.wrong = std::move(wrong);
        return line;
    };
    // Set by GAME_FOLDER and by --player-folder alike, so that the two exclude each other and
    // neither can be given twice. line.folder could not tell, because --player-folder leaves it
    // unset.
    bool haveFolder = false;
    // After "--" a word that starts with a dash is a folder: "-- -maps" names the folder "-maps".
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The length check lets a lone "-" and an empty word through to the folder code below.
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            if (arg == "--") {
                optionsEnded = true;
                continue;
            }
            if (arg == "--help")
                return outcome(CommandLine::Outcome::Help);
            if (arg == "--next") {
                // argc counts the whole command line, so words after --next are refused as well as
                // words before it.
                if (argc != 2)
                    return outcome(CommandLine::Outcome::Wrong, "--next takes nothing else");
                return outcome(CommandLine::Outcome::AskForPick);
            }
            if (arg == "--version")
                return outcome(CommandLine::Outcome::Version);
            if (arg == "--game") {
                // The end of the arguments is tested first, so that argv[i + 1] is read only when
                // there is such a word. The word is taken whatever it starts with: "--game --next"
                // names a game called "--next".
                if (i + 1 == argc || argv[i + 1][0] == '\0')
                    return outcome(CommandLine::Outcome::Wrong, "--game needs the game's PROGRAM");
                // Moving `i` past the value keeps the loop from reading it again as an option or a
                // folder. If the option is repeated, the last value stands.
                line.game = argv[++i];
                continue;
            }
            if (arg == "--new-maps-only") {
                line.newMapsOnly = true;
                continue;
            }
            if (arg == "--defrag-only" || arg == "--for-physics") {
                (arg == "--defrag-only" ? line.defragOnly : line.forPhysics) = true;
                continue;
            }
            if (arg == "--style") {
                // An unknown style is refused here, so line.style is either empty or a word that
                // IsPickStyle accepts.
                if (i + 1 == argc || !IsPickStyle(argv[i + 1]))
                    return outcome(CommandLine::Outcome::Wrong, "--style needs run, accuracy, level or training");
                line.style = argv[++i];
                continue;
            }
            if (arg == "--show-map") {
                line.showMap = true;
                continue;
            }
            if (arg == "--in-game") {
                line.inGame = true;
                continue;
            }
            if (arg == "--player") {
                if (i + 1 == argc || argv[i + 1][0] == '\0')
                    return outcome(CommandLine::Outcome::Wrong, "--player needs the player's NAME");
                line.player = argv[++i];
                continue;
            }
            // The other options have all been dealt with above, so whatever else arrives here is
            // unknown. A new option has to be tested before this line.
            if (arg != "--player-folder")
                return outcome(CommandLine::Outcome::Wrong, "unknown option '" + arg + "'");
            if (haveFolder)
                return outcome(CommandLine::Outcome::Wrong, "give one game folder, or --player-folder");
            haveFolder = true;
            line.playerFolder = true;
            continue;
        }
        if (haveFolder)
            return outcome(CommandLine::Outcome::Wrong, "give one game folder, or --player-folder");
        // An empty word still sets the optional, which differs from no folder given:
        // EnterGameFolder then tries to enter it instead of using its fallback.
        line.folder = arg;
        haveFolder = true;
    }
    return line;
}

// The order matters: a relative path to the game is made absolute before EnterGameFolder changes
// the working directory, and a bare name is looked up after it. The caller can use `options` only
// when kOpenWindow is returned, since a later failure may leave it partly filled.
int FollowCommandLine(int argc, char** argv, const CommandLineOutput& say, Options& options,
                      const std::string& programFolder)
{
    const CommandLine line = ParseCommandLine(argc, argv);
    // --player-folder with no folder to name is wrong as soon as it is read: before any
    // word that ends the reading, which can only come after it.
    std::optional<std::string> folder = line.folder;
    if (line.playerFolder) {
        folder = PlayerFolder();
        // So "--player-folder --help" with neither variable set ends with 2, while "--help
        // --player-folder" prints the help, because the reading stopped before the folder option.
        if (folder->empty()) {
            say(true, PlayerLine(std::string("--player-folder: neither KIVO_GAME_FOLDER nor ") + kUserFilesVariable +
                                 " is set") +
                          Usage());
            return 2;
        }
    }
    switch (line.outcome) {
    case CommandLine::Outcome::Help:
        say(false, Help());
        return 0;
    case CommandLine::Outcome::Version:
        say(false, std::string(kCommandName) + " " KIVO_VERSION "\n");
        return 0;
    case CommandLine::Outcome::AskForPick:
        // Negative, like kOpenWindow, so that it cannot be mistaken for an exit status of 0 or 2.
        return kAskForPick;
    case CommandLine::Outcome::Wrong:
        say(true, PlayerLine(line.wrong) + Usage());
        return 2;
    case CommandLine::Outcome::OpenWindow:
        break;
    }
    // --game wins over KIVO_GAME, and only the variable's value has its quotes removed.
    std::string gameName = line.game;
    if (gameName.empty())
        if (const char* game = std::getenv("KIVO_GAME"))
            gameName = Unquoted(game);
    // A path to the game is the player's, from where Kivo was started; a name is
    // looked up from the game folder, as quake3 is.
    if (std::filesystem::path(gameName).has_parent_path()) {
        // Started in /opt, "bin/quake3" becomes "/opt/bin/quake3", while "quake3" has no parent
        // path and stays a name. If the path cannot be made absolute, it is kept as written.
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(gameName, error);
        if (!error)
            gameName = absolute.string();
    }
    // EnterGameFolder has already told the player why, so nothing more is said here.
    if (!EnterGameFolder(folder, line.playerFolder, say, programFolder, options.gameFolder))
        return 2;
    if (!gameName.empty()) {
        std::string problem;
        const std::string program = FindNamedGame(gameName, problem);
        // `problem` decides whether the lookup failed; `program` only chooses the words. When it
        // is empty, the message says "cannot find" with the name given, otherwise "cannot start"
        // with the program found.
        if (!problem.empty()) {
            say(true, PlayerLine(std::string(program.empty() ? "cannot find" : "cannot start") + " the game '" +
                                 (program.empty() ? gameName : program) + "' (--game or KIVO_GAME): " + problem));
            return 2;
        }
        options.game = program;
    }
    // These are assigned even when the option was not given, so they replace whatever `options`
    // held before. Remembered choices therefore have to be added after this call, as both entries
    // do.
    options.newMapsOnly = line.newMapsOnly;
    options.player = line.player;
    options.defragOnly = line.defragOnly;
    options.forPhysics = line.forPhysics;
    options.style = line.style;
    options.showMap = line.showMap;
    options.inGame = line.inGame;
    return kOpenWindow;
}
