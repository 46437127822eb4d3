// The program's entry on Linux.
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

#include "app/command_line.h"
#include "app/kivo_app.h"
#include "app/kivo_dlg.h"
#include "desktop/next_pick/next_pick.h"
#include "framework/afxwin.h"
#include "platform/qt/kivo_platform.h"
#include "platform/tell_player.h"
#include "platform/unique_fd_posix.h"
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

// Held while the box of a `kivo --next` that made no pick is up: a key of the desktop
// pressed again meanwhile (over a game, most often) adds no second box on that display.
// A name of this user's and display's in the abstract socket namespace: no file to leave
// behind, and the system frees it when the box's process ends however it ends. False
// when another holds it. Called once ShowErrorsInBox found DISPLAY set.
static bool FirstNoticeUp(UniqueFd& held)
{
    held.reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const std::string name =
        ("kivo-next-notice-" + std::to_string(getuid()) + "-" + std::getenv("DISPLAY")).substr(0, 100);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());  // the first byte 0: abstract
    return !held || bind(held.get(), reinterpret_cast<const sockaddr*>(&address),
                         static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) == 0;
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
        UniqueFd noticeLock;
        if (ShowErrorsInBox(errors) && (whyNoPick.empty() || FirstNoticeUp(noticeLock))) {
            KivoPlatform platform(platformArgc, argv);
            if (platform)
                MessageBoxUtf8(nullptr, (whyNoPick.empty() ? BoxText(errors) : NoPickBoxText(whyNoPick)).c_str(),
                               "Kivo", whyNoPick.empty() ? MB_ICONSTOP : MB_ICONINFORMATION);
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
