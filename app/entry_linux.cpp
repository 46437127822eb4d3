// The program's entry on Linux.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <utility>

#include "app/command_line.h"
#include "app/kivo_app.h"
#include "app/kivo_dlg.h"
#include "desktop/next_pick/next_pick.h"
#include "desktop/next_pick/notice.h"
#include "framework/afxwin.h"
#include "platform/qt/kivo_platform.h"
#include "platform/tell_player.h"
#include "settings/settings.h"

// A launcher may start Kivo with standard input, output or error closed. The next
// file opened would take that number: Kivo's messages would go into the X connection,
// and the game would get a descriptor it cannot use. /dev/null takes each one first.
static void FillClosedStandardDescriptors()
{
    // In order, so that each open takes the lowest free number: the one just found closed.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF)
            open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
}

// Started from the desktop entry, Kivo's standard error is no terminal and nobody
// reads it; a message box can say `errors` instead on the user's X display.
static bool ShowErrorsInBox(const std::string& errors)
{
    const char* display = std::getenv("DISPLAY");
    return !errors.empty() && isatty(STDERR_FILENO) == 0 && display != nullptr && *display != '\0' &&
           KivoPlatform::OnDisplay();
}

// kivo --next: the Kivo running for this user and display picks; 1 when there is none,
// with the reason in `why`.
static int AskRunningKivo(const CommandLineOutput& print, std::string& why)
{
    if (AskForPick(why))
        return 0;
    print(true, PlayerLine("--next: " + why));
    return 1;
}

int main(int argc, char** argv)
{
    FillClosedStandardDescriptors();
    // The lines for the player start with the name Qt gives the application.
    SetProgramName(argv[0]);
    static int platformArgc = 1;  // Kivo's arguments are its own, not Qt's; Qt keeps the count.
    // --help and --version need no display, and the game folder comes first.
    std::string errors;  // what went to standard error, for the box
    const CommandLineOutput print = [&errors](bool error, const std::string& text) {
        std::fputs(text.c_str(), error ? stderr : stdout);
        if (error)
            errors += text;
    };
    Options options;
    int status = FollowCommandLine(argc, argv, print, options);
    std::string whyNoPick;
    if (status == kAskForPick)
        status = AskRunningKivo(print, whyNoPick);
    if (status != kOpenWindow) {
        if (ShowErrorsInBox(errors)) {
            KivoPlatform platform(platformArgc, argv);
            if (platform && !whyNoPick.empty())
                ShowLoneNotice(NoPickBoxText(whyNoPick));  // a key pressed in a game: it keeps the focus
            else if (platform)
                MessageBoxUtf8(nullptr, BoxText(errors).c_str(), "Kivo", MB_ICONSTOP);
        }
        return status;
    }
    AddRememberedChoices(options);
    theApp.m_readAhead = PickReadAhead::Start(options);
    KivoPlatform platform(platformArgc, argv);
    if (!platform)
        return 1;
    theApp.m_options = std::move(options);
    return AfxWinMain(GetModuleHandleA(nullptr));
}
