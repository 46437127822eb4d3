// Starting the game: its command line, and the launch thread that runs it.
#pragma once

#include <string>
#include <vector>

// The buffer the game's command line is composed in.
constexpr int kCommandLineSize = 300;

// Composes the game's command line for physics 0 "VQ3" / 1 "CPM" and mode
// 0 "DeFRaG" / 1 "FreeStyle" on the given map text. False, with nothing
// composed, for any other mode ("Fast Caps" launches nothing) or physics.
bool ComposeCommandLine(int physics, int mode, const char* mapText, char (&commandLine)[kCommandLineSize]);

// Body of a launch thread: takes its own copy of the command line (allocated
// with new[]), starts the game (FindGame) with the line's argument text, waits
// for it to end (RunProgramAndWait), frees the copy. When no game can start it
// says why through the report set with SetLaunchFailureReport, once.
unsigned LaunchThreadProc(void* request);

// Where a launch thread says that no game could start: a text for the player,
// handed over on the launch thread. Null (the default): said nowhere.
using LaunchFailureReport = void (*)(const std::string& text);
void SetLaunchFailureReport(LaunchFailureReport report);

// The game the player named (--game or KIVO_GAME): a path, or a name looked up
// as `quake3` is; empty when there is none. `problem` says why it cannot be the
// game (none there, or it cannot run), in the player's words; empty when it can.
std::string FindNamedGame(const std::string& name, std::string& problem);
// The program found for the player's name, which Start Map runs from then on;
// empty: Start Map looks the game up (FindGame).
void SetNamedGame(const std::string& program);

// The program Start Map runs: the one the player named, else `quake3` in the
// working directory or along the search path, else the first of the engines
// (EngineNames) in the working directory, then along the search path, then at
// their fixed places. The first file found by name is the game, also when it
// cannot run (WhyItCannotRun): no other engine is started in its place. Empty
// when there is none; `lookedFor` then says what was looked for and where, in
// the player's words.
std::string FindGame(std::string& lookedFor);

// ---- Per system -----------------------------------------------------------

// The file `name` in the working directory, else along the search path, under
// the system's executable file name; empty when it is in neither.
std::string FindProgram(const std::string& name);

// Whether `path` is a file (a folder is none).
bool IsFile(const std::string& path);
// Why this system will not run the file `program` as the game, in the player's
// words; empty when it may try.
std::string WhyItCannotRun(const std::string& program);

// The engines players run, in the order Kivo tries them, under this system's
// names (FindProgram adds the executable suffix).
const std::vector<std::string>& EngineNames();
// Where an installed engine lies outside the game folder and the search path.
std::vector<std::string> EngineFixedPaths();
// `path` with the system's executable suffix when it has none.
std::string WithExecutableSuffix(const std::string& path);
