// The program's entry on Linux.
#include <cstdio>

#include "app/command_line.h"
#include "framework/afxwin.h"

static void Print(bool error, const std::string& text) { std::fputs(text.c_str(), error ? stderr : stdout); }

int main(int argc, char** argv)
{
    // --help and --version need no display, and the game folder comes first.
    if (const int status = FollowCommandLine(argc, argv, Print); status != kOpenWindow)
        return status;
    static int platformArgc = 1;  // Kivo's arguments are its own, not Qt's; Qt keeps the count.
    if (!KivoPlatformInit(platformArgc, argv))
        return 1;
    return AfxWinMain(GetModuleHandleA(nullptr));
}
