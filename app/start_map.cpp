// "Start Map": the game on the selected map, with the chosen physics and mode,
// on a launch thread of its own.
#include <string>
#include <utility>
#include <vector>

#include "app/kivo_dlg.h"
#include "launch/launch.h"

void CKivoDlg::StartMap()
{
    UpdateData(TRUE);
    CString mapText;
    // No selected entry: an invalid argument, reported by the framework; nothing starts.
    m_cbMapList.GetLBText(m_cbMapList.GetCurSel(), mapText);
    std::vector<std::string> arguments;
    // With "Load picks in the game", a game of Kivo's that runs a map loads it instead of a second game.
    if (GameArguments(m_nPhysics, m_nMode, mapText.GetString(), arguments) && !(m_inGame && LoadInGame(mapText)))
        StartGame(std::move(arguments));
    UpdateData(FALSE);
}

LRESULT CKivoDlg::OnLaunchFailed(WPARAM, LPARAM)
{
    std::string text;
    if (!m_launcher.TakeFailure(text))
        return 0;
    // The warning icon (MB_ICONEXCLAMATION is MB_ICONWARNING).
    // Its paths are UTF-8.
    MessageBoxUtf8(m_hWnd, text.c_str(), "Kivo", MB_ICONEXCLAMATION | MB_OK);
    return 0;
}
