// The programs Kivo starts in the game folder, and their ends: the game, started on
// its own, and maplist.bat, run through the command interpreter as a tree of processes
// that ends with Kivo. One file per system behind this interface: process_posix.cpp,
// process_win32.cpp.
//
// Each child runs in the working directory with Kivo's environment and gets standard
// input, output and error and nothing else Kivo holds. On POSIX systems it runs in a
// session of its own and reads nothing (its input is /dev/null), so that the terminal
// Kivo was started from neither stops nor ends it.
#pragma once

#include <memory>
#include <string>
#include <vector>

// Starts `program` directly, no command interpreter reading its arguments, and waits
// for it to end; it outlives Kivo. The program is given its own path as its first word
// (argv[0]), by which the engines find their folder, then `arguments`: on POSIX systems
// each one as it is; on Windows in the one command line the system passes, which the
// program's C runtime divides again (CommandLineText). On POSIX systems a script
// without a #! line runs with /bin/sh, as execvp runs it, and where Kivo's output or
// error is a pipe or a socket the program's goes to the file `logInsteadOfPipe` in the
// working directory instead (/dev/null if that cannot be written). Empty when it ran,
// else the reason it could not start (for a #! line naming a missing interpreter, that
// line, shown).
std::string RunProgramAndWait(const std::string& program, const std::vector<std::string>& arguments,
                              const char* logInsteadOfPipe);

#ifdef _WIN32
// What follows the program's path on its command line: the arguments with single
// blanks between them. One that holds a blank is quoted as the C runtime reads it
// back (a backslash doubled before a quote and at the end, a quote escaped); any other
// goes as it is, so that the bytes of a map name reach the game as they always did.
std::string CommandLineText(const std::vector<std::string>& arguments);
#endif

// `script` run in the working directory through the command interpreter (/bin/sh; on
// Windows COMSPEC's), as a child of ours together with every process it starts. Its
// environment variable `reportVariable` names a new empty file for it to report into;
// its standard error goes to a file of its own. Stopped when this object goes, or when
// Kivo ends in any way while it runs, even killed (on Windows, where the system gives no
// job for it, only when this object goes); the report file is removed once it has ended.
// When the script ends by itself, what it left running ends with it on POSIX systems
// (the guard between Kivo and the script ends every process that it takes in) and
// keeps running on Windows.
class ScriptTree {
public:
    ScriptTree(const std::string& script, const char* reportVariable);
    ~ScriptTree();
    ScriptTree(const ScriptTree&) = delete;
    ScriptTree& operator=(const ScriptTree&) = delete;

    // Waits up to `milliseconds` for the script to end by itself; true once it has
    // ended (or never started).
    bool WaitFor(unsigned milliseconds);
    // Ends the script and every process it started, and waits for them to be gone.
    void Stop();

    // The file named in `reportVariable`; empty when none could be made.
    const std::string& ReportFile() const { return m_reportFile; }
    // Its standard error, by a name Kivo can open; empty when none could be made, and
    // then ErrorsLost says why.
    const std::string& ErrorFile() const { return m_errorFile; }
    const std::string& ErrorsLost() const { return m_errorsLost; }

private:
    struct System;  // the system's handles on it
    std::unique_ptr<System> m_system;
    std::string m_reportFile;
    std::string m_errorFile;
    std::string m_errorsLost;
};
