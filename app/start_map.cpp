// "Start Map": the game on the selected map, with the chosen physics and mode,
// on a launch thread of its own.
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "app/kivo_dlg.h"
#include "launch/launch.h"
#include "platform/tell_player.h"

namespace {
// What launch threads could not start, waiting for the dialog's thread to show it.
std::mutex g_failuresMutex;
std::deque<std::string> g_failures;
std::atomic<HWND> g_dialog{nullptr};

// On a launch thread: one line on standard error now, the box on the dialog's thread.
void ReportLaunchFailure(const std::string& text)
{
    std::string line = text;
    for (size_t at; (at = line.find("\n\n")) != std::string::npos;)
        line.replace(at, 2, " ");
    TellPlayer(line);
    {
        std::lock_guard<std::mutex> lock(g_failuresMutex);
        g_failures.push_back(text);
    }
    PostMessageA(g_dialog, WM_LAUNCH_FAILED, 0, 0);
}
}  // namespace

void CKivoDlg::StartMap()
{
    UpdateData(TRUE);
    CString mapText;
    // No selected entry: an invalid argument, reported by the framework; nothing starts.
    m_cbMapList.GetLBText(m_cbMapList.GetCurSel(), mapText);

    char commandLine[kCommandLineSize];
    if (ComposeCommandLine(m_nPhysics, m_nMode, mapText, commandLine)) {
        const size_t size = std::strlen(commandLine) + 1;
        std::unique_ptr<char[]> request(new char[size]);
        std::memcpy(request.get(), commandLine, size);
        g_dialog = m_hWnd;
        SetLaunchFailureReport(&ReportLaunchFailure);
        // The thread owns its copy from here on; it stays ours when no thread could be made.
        if (AfxBeginThread(&LaunchThreadProc, request.get()) != nullptr)
            request.release();
    }
    UpdateData(FALSE);
}

LRESULT CKivoDlg::OnLaunchFailed(WPARAM, LPARAM)
{
    std::string text;
    {
        std::lock_guard<std::mutex> lock(g_failuresMutex);
        if (g_failures.empty())
            return 0;
        text = g_failures.front();
        g_failures.pop_front();
    }
    // The warning icon (MB_ICONEXCLAMATION is MB_ICONWARNING).
    // Its paths are UTF-8.
    MessageBoxUtf8(m_hWnd, text.c_str(), "Kivo", MB_ICONEXCLAMATION | MB_OK);
    return 0;
}
