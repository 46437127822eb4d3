// "Choose the game...": the system's file chooser for the game's program; the choice
// is checked, remembered for the next start and run by Start Map from then on.
#include <filesystem>
#include <string>
#include <system_error>

#include "app/kivo_dlg.h"
#include "launch/launch.h"
#include "platform/choose_file.h"
#include "settings/settings.h"

namespace fs = std::filesystem;

std::string CKivoDlg::ShowGameChooser(const std::string& folder)
{
    return ChooseExistingFile(m_hWnd, "Choose the game's program", GameProgramFilter(), folder);
}

bool CKivoDlg::ChooseGame()
{
    for (std::string folder = m_options.GameFolderOrHere().u8string();;) {
        const std::string program = ShowGameChooser(folder);
        if (program.empty())
            return false;
        const std::string why = WhyNoGameProgram(program);
        if (why.empty()) {
            m_launcher.UseChosenGame(program);
            // Said on standard error when it cannot be kept: the choice holds until Kivo ends.
            RememberValue(kGameSetting, program);
            ShowChosenGame(program);
            return true;
        }
        const std::string text = "Kivo cannot start " + program + " as the game: " + why + ".";
        MessageBoxUtf8(m_hWnd, text.c_str(), AfxGetApp()->m_strAppName, MB_OK | MB_ICONEXCLAMATION);
        // The chooser opens again where the refused file is, in a folder chosen.
        const fs::path refused = fs::u8path(program);
        std::error_code error;
        folder = (fs::is_directory(refused, error) ? refused : refused.parent_path()).u8string();
    }
}

void CKivoDlg::ShowChosenGame(const std::string& program)
{
    m_wndStatusBar.SetText(("Game: " + fs::u8path(program).filename().u8string()).c_str(), 0, 0);
}
