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

// A message box's caption names the program: its text is the lines without the name,
// each a sentence; lines of others (a usage line, kivo-maplist's) stay as they are.
TEST(TellPlayer, BoxTextDropsTheProgramsNameBeforeEachLine)
{
    SetProgramName(kCommandName);
    const std::string name = kCommandName;
    const struct {
        std::string lines;
        std::string box;
    } cases[] = {
        {PlayerLine("cannot enter the game folder 'x': gone"), "Cannot enter the game folder 'x': gone\n"},
        {PlayerLine("--next: no Kivo runs") + "Usage: " + name + " --next\n",
         "--next: no Kivo runs\nUsage: " + name + " --next\n"},
        {PlayerLine("one") + PlayerLine("Two, already a sentence") + "no line end after the last",
         "One\nTwo, already a sentence\nno line end after the last"},
        {"a line that names " + name + ": in its middle\n", "a line that names " + name + ": in its middle\n"},
        {name + "-maplist: another program's line\n", name + "-maplist: another program's line\n"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BoxText(c.lines), c.box) << c.lines;
}
