// The program's entry on Linux.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "app/command_line.h"
#include "framework/afxwin.h"

static std::string g_errors;

static void Print(bool error, const std::string& text)
{
    std::fputs(text.c_str(), error ? stderr : stdout);
    if (error)
        g_errors += text;
}

// Started from the desktop entry, Kivo's standard error is no terminal and nobody
// reads it; a message box can say it instead on the user's X display.
static bool ShowErrorsInBox()
{
    const char* display = std::getenv("DISPLAY");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    return !g_errors.empty() && isatty(STDERR_FILENO) == 0 && display != nullptr && *display != '\0' &&
           (platform == nullptr || *platform == '\0');
}

int main(int argc, char** argv)
{
    static int platformArgc = 1;  // Kivo's arguments are its own, not Qt's; Qt keeps the count.
    // --help and --version need no display, and the game folder comes first.
    if (const int status = FollowCommandLine(argc, argv, Print); status != kOpenWindow) {
        if (ShowErrorsInBox()) {
            KivoPlatform platform(platformArgc, argv);
            if (platform)
                MessageBoxA(nullptr, g_errors.c_str(), "Kivo", MB_ICONSTOP);
        }
        return status;
    }
    KivoPlatform platform(platformArgc, argv);
    if (!platform)
        return 1;
    return AfxWinMain(GetModuleHandleA(nullptr));
}
