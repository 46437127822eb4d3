// Starting the game: its command line, and the launch thread that runs it.
#pragma once

#include <string>

// The buffer the game's command line is composed in.
constexpr int kCommandLineSize = 300;

// Composes the game's command line for physics 0 "VQ3" / 1 "CPM" and mode
// 0 "DeFRaG" / 1 "FreeStyle" on the given map text. False, with nothing
// composed, for any other mode ("Fast Caps" launches nothing) or physics.
bool ComposeCommandLine(int physics, int mode, const char* mapText, char (&commandLine)[kCommandLineSize]);

// Body of a launch thread: takes its own copy of the command line (allocated
// with new[]), starts the game on it, waits for the game to end, frees the copy.
unsigned LaunchThreadProc(void* request);

// ---- Per system -----------------------------------------------------------

// The program `name` in the working directory, else along the search path,
// under the system's executable file name; empty when it is in neither.
std::string FindProgram(const std::string& name);

// Starts `program` directly, no command interpreter in between, in the working
// directory with this process's environment, and waits for it to end.
// `commandLine` is the whole line, `argumentText` what follows the program's name.
void RunProgramAndWait(const std::string& program, const std::string& commandLine, const std::string& argumentText);
