// What Kivo tells the player on standard error: each line after the program's
// name, as command-line programs write theirs, so that a terminal or a log says
// whose line it is. A message box names the program in its caption: its text is
// the same lines without the name (BoxText). (Kivo's own texts in message boxes go
// through MessageBoxUtf8, platform/winapi.h.)
#pragma once

#include <string>

// The program's command as its help and manual name it.
#ifdef _WIN32
constexpr const char kCommandName[] = "Kivo.exe";
#else
constexpr const char kCommandName[] = "kivo";
#endif

// Where the player opens the window menu, which holds "Update map list", "New maps
// only" and the like, as the texts say it: on Windows the system's own (the icon or the
// title bar, Alt+Space); on Linux the dialog's context menu stands in for it.
#ifdef _WIN32
#define KIVO_WINDOW_MENU_WHERE "right-click the title bar"
#else
#define KIVO_WINDOW_MENU_WHERE "right-click the window"
#endif

// Takes the program's name from the path it was started by: its file name without
// the folder, as the application is named after its executable (on Linux argv[0],
// on Windows the executable's own path). Called once at the start, before any line
// is told.
void SetProgramName(const char* path);
// The program's name: kCommandName until it was set.
const std::string& ProgramName();

// `text` as the player reads it on standard error: "NAME: text" and a line end.
std::string PlayerLine(const std::string& text);
// Lines as PlayerLine makes them, as a message box says them: each without the
// program's name in front, and starting as a sentence does.
std::string BoxText(const std::string& lines);
// PlayerLine(text) on standard error, in one write (lines of several threads do not mix).
void TellPlayer(const std::string& text);
