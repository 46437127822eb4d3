// "Start Map": the game on the selected map, with the chosen physics and mode,
// on a launch thread of its own.
#include <cstring>
#include <memory>

#include "app/kivo_dlg.h"
#include "launch/launch.h"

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
        // The thread owns its copy from here on; it stays ours when no thread could be made.
        if (AfxBeginThread(&LaunchThreadProc, request.get()) != nullptr)
            request.release();
    }
    UpdateData(FALSE);
}
