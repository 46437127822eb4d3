// The program's entry on Windows.
#include <cstdlib>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/kivo_app.h"
#include "app/kivo_dlg.h"
#include "desktop/next_pick/next_pick.h"
#include "desktop/next_pick/notice.h"
#include "framework/afxwin.h"
#include "platform/tell_player.h"
#include "platform/wide_path_win32.h"
#include "settings/settings.h"

// Writes `text` to standard output, or to standard error when `error` is true; false
// when Kivo.exe was started without that handle (from Explorer or a shortcut).
static bool Write(bool error, const std::string& text)
{
    const HANDLE handle = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD written = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Kivo.exe has no console of its own: it writes to the standard handles it was
// given (a redirection or a pipe), and shows the text in a message box when it
// was started without them.
static void Print(bool error, const std::string& text)
{
    if (!Write(error, text))
        MessageBoxUtf8(nullptr, BoxText(text).c_str(), "Kivo", error ? MB_ICONERROR : MB_ICONINFORMATION);
}

// Kivo.exe --next that made no pick, from a shortcut key with no handle to write to:
// a notice that leaves the focus in the game the key was pressed in, one at a time.
static void SayNoPick(const std::string& why)
{
    if (!Write(true, PlayerLine("--next: " + why)))
        ShowLoneNotice(NoPickBoxText(why));
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    // The executable's own name, after which the application is named (a command
    // interpreter may give it without .exe).
    SetProgramName(Utf8Text(ProgramPath()).c_str());
    // The wide command line, so that a game folder named in any language arrives whole.
    std::vector<std::string> arguments = Utf8Arguments();
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    Options options;
    const int status =
        FollowCommandLine(static_cast<int>(arguments.size()), argv.data(), Print, options, ProgramFolder());
    if (status == kAskForPick) {
        // Kivo.exe --next: the Kivo running on this desktop picks; 1 when there is none.
        std::string why;
        if (AskForPick(why))
            return 0;
        SayNoPick(why);
        return 1;
    }
    if (status != kOpenWindow)
        return status;
    AddRememberedChoices(options);
    // Windows cannot tell that a list read ahead is still the file at its name: the
    // first pass reads the list itself, and only the demos are read ahead.
    theApp.m_readAhead = PickReadAhead::Start(options, false);
    theApp.m_options = std::move(options);
    return AfxWinMain(instance);
}
