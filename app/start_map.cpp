// "Start Map": the game on the selected map, with the chosen physics and mode,
// on a launch thread of its own.
#include <string>
#include <utility>
#include <vector>

#include "app/kivo_dlg.h"
#include "launch/launch.h"
#include "platform/tell_player.h"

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
    std::vector<std::string> arguments;
    if (!m_launcher.TakeFailure(text, &arguments))
        return 0;
    // The way in the window first; the game chosen starts on the map that was asked for.
    text +=
        "\n\nChoose the game's program now? Kivo starts it, and Start Map runs it from then on (\"Choose the "
        "game...\" in the window menu changes it later: " KIVO_WINDOW_MENU_WHERE ").\n\nOr name it with " +
        std::string(kGameOnCommandLine) + ".";
    // The warning icon (MB_ICONEXCLAMATION is MB_ICONWARNING). Its paths are UTF-8.
    if (MessageBoxUtf8(m_hWnd, text.c_str(), "Kivo", MB_ICONEXCLAMATION | MB_YESNO) == IDYES && ChooseGame())
        m_launcher.Start(m_hWnd, std::move(arguments));
    return 0;
}
