// Kivo's command line: --help, --version and the game folder to start in.
#pragma once

#include <string>

#include "app/options.h"

// Where the texts of the command line go: standard output, or standard error when
// `error` is true (Kivo.exe, which may have neither, shows them in a message box instead).
using CommandLineOutput = void (*)(bool error, const std::string& text);

// The status FollowCommandLine returns when Kivo goes on to open its window.
constexpr int kOpenWindow = -1;
// The status it returns for --next: the running Kivo is asked for a pick, no window opens.
constexpr int kAskForPick = -2;

// Answers --help and --version, says kAskForPick for --next, or changes into the game folder the command line
// names (UTF-8 text). With none, Kivo stays in the current folder, unless that
// holds neither the map list nor maplist.bat and `programFolder` (Kivo's own, when
// given) holds either: then it works there. Returns kOpenWindow, or the status to
// exit with: 0 after --help or --version, 2 for a wrong command line or a folder
// that cannot be entered.
int FollowCommandLine(int argc, char** argv, CommandLineOutput say, const std::string& programFolder = {});

// What the command line asked for, once FollowCommandLine has read it.
Options& CommandLineOptions();
