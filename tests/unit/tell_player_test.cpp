// The lines Kivo tells the player on standard error start with the program's name,
// the file name of the path it was started by.
#include <gtest/gtest.h>

#include "platform/tell_player.h"

TEST(TellPlayer, NamesTheProgramAfterTheFileItWasStartedFrom)
{
    const struct {
        const char* path;
        const char* line;
    } cases[] = {
        {"/usr/games/kivo", "kivo: the line\n"},
        {"kivo", "kivo: the line\n"},
        {"./kivo-dev", "kivo-dev: the line\n"},
        {"", "kivo-dev: the line\n"},  // no name: the one before stays
#ifdef _WIN32
        {"C:\\Games\\Quake 3\\Kivo.exe", "Kivo.exe: the line\n"},
        {"Z:/opt/q3/Kivo.exe", "Kivo.exe: the line\n"},
#else
        {"/opt/q3/odd\\name", "odd\\name: the line\n"},  // a backslash is part of a Linux file name
#endif
    };
    for (const auto& c : cases) {
        SetProgramName(c.path);
        EXPECT_EQ(PlayerLine("the line"), c.line) << c.path;
    }
    SetProgramName(kCommandName);
}
