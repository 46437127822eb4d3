// The program's entry on Windows.
#include <cstdlib>

#include "app/command_line.h"
#include "framework/afxwin.h"

// Kivo.exe has no console of its own: it writes to the standard handles it was
// given (a redirection or a pipe), and shows the text in a message box when it
// was started without them, as from Explorer or a shortcut.
static void Print(bool error, const std::string& text)
{
    const HANDLE handle = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD written = 0;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        !WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr))
        MessageBoxA(nullptr, text.c_str(), "Kivo", error ? MB_ICONERROR : MB_ICONINFORMATION);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    if (const int status = FollowCommandLine(__argc, __argv, Print); status != kOpenWindow)
        return status;
    return AfxWinMain(instance);
}
