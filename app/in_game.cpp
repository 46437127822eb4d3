// "Load picks in the game": Start Map's game gets a session, each pick loads in it,
// and the map the in-game key loads next is drawn ahead as Kivo draws.
#include <string>
#include <utility>
#include <vector>

#include "app/clipboard.h"
#include "app/kivo_dlg.h"
#include "game/rcon.h"
#include "maker/map_scan.h"
#include "maplist/finished_runs.h"
#include "settings/settings.h"

void CKivoDlg::ToggleInGame()
{
    m_inGame = !m_inGame;
    m_pick.SetInGame(m_inGame);
    RememberFlag(kInGameSetting, m_inGame);
    GetSystemMenu(FALSE).CheckMenuItem(IDM_IN_GAME, MF_BYCOMMAND | (m_inGame ? MF_CHECKED : MF_UNCHECKED));
    if (!m_inGame)
        ShowGameNote("");
}

void CKivoDlg::StartGame(std::vector<std::string> arguments)
{
    std::function<void()> ended;
    if (m_inGame) {
        if (!m_game) {
            const HWND window = m_hWnd;
            m_game = std::make_unique<GameLink>(m_pick.GameFolder(), [window](GameLink::Event event) {
                PostMessageA(window, WM_GAME_EVENT, static_cast<WPARAM>(event), 0);
            });
        }
        std::string problem;
        if (m_game->PrepareStart(arguments, problem, NewestConfigValue(GameFolders(m_pick.GameFolder()), "rconpassword"))) {
            ended = m_game->EndWatch();
        } else if (problem != m_gameProblemSaid) {
            // Said once: the game starts all the same, and the picks go to the clipboard.
            m_gameProblemSaid = problem;
            ShowGameNote(problem + ": picks go to the clipboard");
        }
    }
    m_launcher.Start(m_hWnd, std::move(arguments), std::move(ended));
}

void CKivoDlg::SendPickToGame()
{
    if (!m_inGame)
        return;
    CString map;
    m_cbMapList.GetLBText(m_cbMapList.GetCurSel(), map);
    if (!LoadInGame(map))
        ShowGameNote(std::string("no game of Kivo's runs a map: ") + map.GetString() + " is on the clipboard");
}

bool CKivoDlg::LoadInGame(const CString& map)
{
    if (!m_game || m_game->RunningMap().empty())
        return false;
    std::string lines;
    if (!LoadCommands(m_nPhysics, m_nMode, map.GetString(), lines)) {
        // A name from a hand-made list that would end the command runs nothing in the game.
        if (!FitsInCommand(map.GetString()))
            ShowGameNote(std::string("a name with ; or \" is not loaded in the game: ") + map.GetString() +
                         " is on the clipboard");
        return true;
    }
    m_game->Load(map.GetString(), lines);
    ShowGameNote("");
    if (m_game->Next() == map.GetString())
        DrawNextForGame();
    return true;
}

int CKivoDlg::CheckedPhysics() const { return IsDlgButtonChecked(m_hWnd, IDC_PHYSICS_CPM) == BST_CHECKED ? 1 : 0; }

int CKivoDlg::CheckedMode() const
{
    return IsDlgButtonChecked(m_hWnd, IDC_MODE_FREESTYLE) == BST_CHECKED  ? 1
           : IsDlgButtonChecked(m_hWnd, IDC_MODE_FASTCAPS) == BST_CHECKED ? 2
                                                                          : 0;
}

void CKivoDlg::DrawNextForGame()
{
    if (!m_game)
        return;
    const std::string running = m_game->RunningMap();
    const int physics = CheckedPhysics();
    std::string next;
    // A draw of the running map is drawn again: the key never reloads what runs; nor
    // is a name that cannot go into a command drawn ahead.
    for (int draw = 0; draw < 8 && (next.empty() || next == running || !FitsInCommand(next)); ++draw) {
        const PickSession::Pass pass = m_pick.Next(false, physics == 1 ? Physics::Cpm : Physics::Vq3);
        if (pass.refill) {
            // The chooser keeps what it shows.
            CString shown;
            m_cbMapList.GetLBText(m_cbMapList.GetCurSel(), shown);
            m_cbMapList.ResetContent();
            m_cbMapList.AddSortedNames(m_pick.Names());
            m_cbMapList.SetCurSel(m_cbMapList.FindStringExact(-1, shown));
        }
        if (!pass.status.empty()) {
            m_status = pass.status;
            ShowStatus();
        }
        if (pass.message != nullptr)
            return;
        if (!pass.pickName.empty()) {
            next = pass.pickName;
        } else {
            CString name;
            m_cbMapList.GetLBText(pass.pick, name);
            next = name.GetString();
        }
    }
    std::string lines;
    std::string problem;
    if (LoadCommands(physics, CheckedMode(), next, lines) && !m_game->SetNext(next, lines, problem) &&
        problem != m_gameProblemSaid) {
        m_gameProblemSaid = problem;
        ShowGameNote(problem + ": the key in the game loads nothing");
    }
}

void CKivoDlg::RewriteNext()
{
    if (!m_game || m_game->Next().empty())
        return;
    const std::string next = m_game->Next();
    std::string lines;
    std::string problem;
    if (LoadCommands(CheckedPhysics(), CheckedMode(), next, lines))
        m_game->SetNext(next, lines, problem);
}

LRESULT CKivoDlg::OnGameEvent(WPARAM event, LPARAM)
{
    if (!m_game)
        return 0;
    switch (static_cast<GameLink::Event>(event)) {
    case GameLink::kGameAnswered:
        DrawNextForGame();
        break;
    case GameLink::kKeyLoaded:
        // Kivo follows what the key loaded: the chooser shows it and the clipboard holds it.
        for (std::string map; !(map = m_game->TakeKeyLoad()).empty();) {
            const int at = m_cbMapList.FindStringExact(-1, map.c_str());
            if (at >= 0)
                m_cbMapList.SetCurSel(at);
            UpdateData(TRUE);
            CopyToClipboard(m_hWnd, map.c_str());
        }
        DrawNextForGame();
        break;
    case GameLink::kNote:
        ShowGameNote(m_game->TakeNote());
        break;
    }
    return 0;
}

void CKivoDlg::ShowGameNote(const std::string& note)
{
    m_gameNote = note.empty() ? std::string() : "- " + note;
    ShowStatus();
}
