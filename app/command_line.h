// Kivo's command line: --help, --version, --next, the game folder to start in, the
// game, "New maps only", the pick filters and "Show the map".
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/options.h"

// Where the texts of the command line go: standard output, or standard error when
// `error` is true (Kivo.exe, which may have neither, shows them in a message box instead).
using CommandLineOutput = std::function<void(bool error, const std::string& text)>;

// The status FollowCommandLine returns when Kivo goes on to open its window.
constexpr int kOpenWindow = -1;
// The status it returns for --next: the running Kivo is asked for a pick, no window opens.
constexpr int kAskForPick = -2;

// What a message box says when `kivo --next` made no pick (a key of the desktop pressed
// with no terminal to read it): `why`, as AskForPick says it, and what the player can do.
std::string NoPickBoxText(const std::string& why);

// What the command line asks for, read from its words alone (no file, folder or
// variable looked at).
struct CommandLine {
    enum class Outcome { OpenWindow, Help, Version, AskForPick, Wrong };
    Outcome outcome = Outcome::OpenWindow;
    std::string wrong;                  // Wrong: what is wrong, in the player's words
    std::optional<std::string> folder;  // the GAME_FOLDER given (UTF-8), also an empty one
    bool playerFolder = false;          // --player-folder
    std::string game;                   // --game PROGRAM; empty: none given
    bool newMapsOnly = false;           // --new-maps-only
    std::string player;                 // --player NAME
    bool defragOnly = false;            // --defrag-only
    bool forPhysics = false;            // --for-physics
    std::string style;                  // --style STYLE
    bool showMap = false;               // --show-map
    bool inGame = false;                // --in-game
};
CommandLine ParseCommandLine(int argc, const char* const* argv);

// Answers --help and --version, says kAskForPick for --next, or resolves the game
// folder (EnterGameFolder) and the game the player named (--game, else KIVO_GAME)
// into `options`. Returns kOpenWindow, or the status to exit with: 0 after --help or
// --version, 2 for a wrong command line, a folder that cannot be entered or a named
// game that cannot be found.
int FollowCommandLine(int argc, char** argv, const CommandLineOutput& say, Options& options,
                      const std::string& programFolder = {});
