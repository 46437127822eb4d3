// Starting the game: its arguments, and finding the program that takes them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The longest command line the game is started with, "quake3" and its arguments,
// is one character shorter than this.
constexpr int kCommandLineSize = 300;

// The game's arguments for physics 0 "VQ3" / 1 "CPM" and mode 0 "DeFRaG" / 1
// "FreeStyle" on the given map text, which is divided at each blank, as the game has
// always got it. False, with `arguments` untouched, for any other mode ("Fast Caps"
// launches nothing) or physics, and for a command line that would not fit: the game
// would start on a cut map name.
bool GameArguments(int physics, int mode, const std::string& mapText, std::vector<std::string>& arguments);

// The same as the one line a player reads: "quake3", then the arguments with single blanks.
bool ComposeCommandLine(int physics, int mode, const char* mapText, char (&commandLine)[kCommandLineSize]);

// The game the player named (--game or KIVO_GAME): a path, or a name looked up
// as `quake3` is; empty when there is none. `problem` says why it cannot be the
// game (none there, or it cannot run), in the player's words; empty when it can.
std::string FindNamedGame(const std::string& name, std::string& problem);

// Starts the game on `arguments` and waits for it to end: `namedGame` when the player
// named one (FindNamedGame), else `chosenGame` when they chose one in Kivo's window,
// else the one FindGame finds from `gameFolder`. Empty when it ran, else why none
// started, in the player's words.
std::string RunGame(const std::string& namedGame, const std::string& chosenGame,
                    const std::filesystem::path& gameFolder, const std::vector<std::string>& arguments);

// The program Start Map runs: `namedGame` when there is one, else `chosenGame` when
// there is one, else `quake3` in the working directory (the game folder) or along the
// search path, else the first of the engines (EngineNames) in the game folder, then
// along the search path, then at their fixed places. The first file found by name is
// the game, also when it cannot run (WhyItCannotRun): no other engine is started in
// its place. Empty when there is none; `lookedFor` then says what was looked for and
// where, in the player's words.
std::string FindGame(const std::string& namedGame, const std::string& chosenGame,
                     const std::filesystem::path& gameFolder, std::string& lookedFor);

// How Kivo's command line names the game, for what is said after why none started:
// "--game PROGRAM on Kivo's command line (...), or KIVO_GAME".
extern const char kGameOnCommandLine[];

// ---- Per system -----------------------------------------------------------

// The file `name` in the working directory, else along the search path, under
// the system's executable file name; empty when it is in neither.
std::string FindProgram(const std::string& name);

// Whether `path` is a file (a folder is none).
bool IsFile(const std::string& path);
// Why this system will not run the file `program` as the game, in the player's
// words; empty when it may try.
std::string WhyItCannotRun(const std::string& program);

// Why the file the player chose in Kivo's window cannot be the game, in the player's
// words: it is not there, it is a folder, or it is no program this system starts
// (Windows: a program is an .exe or .com, and never a batch file). Empty when it can be.
std::string WhyNoGameProgram(const std::string& program);
// The file chooser's filter for the game's program (OPENFILENAME's pairs of a name and
// its patterns, each ending in a zero).
std::string_view GameProgramFilter();

// The engines players run, in the order Kivo tries them, under this system's
// names (FindProgram adds the executable suffix).
const std::vector<std::string>& EngineNames();
// Where an installed engine lies outside the game folder and the search path.
std::vector<std::string> EngineFixedPaths();
// `path` with the system's executable suffix when it has none.
std::string WithExecutableSuffix(const std::string& path);
