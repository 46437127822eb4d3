#include "launch/launch.h"

#include <cstdio>
#include <memory>

bool ComposeCommandLine(int physics, int mode, const char* mapText, char (&commandLine)[kCommandLineSize])
{
    static const char* const kPhysicsPrefix[] = {"", "+df_promode 1 "};
    static const char* const kModeFormat[] = {
        "quake3 +set fs_game defrag %s+map %s",
        "quake3 +set fs_game defrag %s+devmap %s +set df_gametype 2",
    };
    if (physics < 0 || physics > 1 || mode < 0 || mode > 1)
        return false;
    const int length = std::snprintf(commandLine, sizeof commandLine, kModeFormat[mode], kPhysicsPrefix[physics], mapText);
    // A line that does not fit would start the game on a cut map name: start nothing.
    return length >= 0 && length < kCommandLineSize;
}

unsigned LaunchThreadProc(void* request)
{
    const std::unique_ptr<char[]> commandLine(static_cast<char*>(request));
    const std::string line = commandLine.get();
    const size_t blank = line.find(' ');
    const std::string name = line.substr(0, blank);
    const std::string argumentText = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    const std::string program = FindProgram(name);
    if (!program.empty())
        RunProgramAndWait(program, line, argumentText);
    return 0;
}
