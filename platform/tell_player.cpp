// What Kivo tells the player on standard error, after the program's name.
#include "platform/tell_player.h"

#include <cstdio>

namespace {
std::string& Name()
{
    static std::string name = kCommandName;
    return name;
}
}  // namespace

void SetProgramName(const char* path)
{
    if (path == nullptr || *path == '\0')
        return;
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
#ifdef _WIN32
        if (*p == '/' || *p == '\\')
#else
        if (*p == '/')
#endif
            name = p + 1;
    }
    if (*name != '\0')
        Name() = name;
}

const std::string& ProgramName() { return Name(); }

std::string PlayerLine(const std::string& text) { return ProgramName() + ": " + text + "\n"; }

void TellPlayer(const std::string& text)
{
    std::fputs(PlayerLine(text).c_str(), stderr);
    std::fflush(stderr);
}
