// "New maps only" in the main dialog: its window-menu entry, and the pick among
// the maps the player has not finished in the selected physics.
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "app/kivo_dlg.h"
#include "maker/map_scan.h"

namespace {
// The demos read at start, while the window is being made; taken by the first pick.
struct FinishedAtStart {
    std::vector<std::filesystem::path> gameFolders;
    FinishedMaps finished;
};
std::future<FinishedAtStart>& ReadingAtStart()
{
    static std::future<FinishedAtStart> reading;
    return reading;
}
}  // namespace

void StartReadingFinishedRuns(const Options& options)
{
    try {
        ReadingAtStart() = std::async(std::launch::async, [folder = options.GameFolderOrHere(), player = options.player] {
            FinishedAtStart read{GameFolders(folder), FinishedMaps()};
            read.finished.Update(read.gameFolders, player);
            return read;
        });
    } catch (const std::system_error&) {
        // No thread to be had: the first pick reads the demos itself.
    }
}

void CKivoDlg::ToggleNewMapsOnly()
{
    m_newMapsOnly = !m_newMapsOnly;
    GetSystemMenu(FALSE).CheckMenuItem(IDM_NEWMAPSONLY, MF_BYCOMMAND | (m_newMapsOnly ? MF_CHECKED : MF_UNCHECKED));
}

int CKivoDlg::PickNewMap(std::string& status)
{
    // The chooser's names are read once each time it is filled, not at every pick.
    if (m_newMapsFill != m_chooserFills) {
        std::vector<std::string> names(static_cast<size_t>(m_cbMapList.GetCount()));
        CString name;
        for (size_t i = 0; i < names.size(); ++i) {
            m_cbMapList.GetLBText(static_cast<int>(i), name);
            names[i] = name.GetString();
        }
        m_newMapsDraw.SetMaps(std::move(names));
        m_newMapsFill = m_chooserFills;
    }
    // The game folders kivo-maplist reads, found once; their demos folders are read
    // again only when they changed.
    bool changed = false;
    if (ReadingAtStart().valid()) {
        FinishedAtStart read = ReadingAtStart().get();
        m_gameFolders = std::move(read.gameFolders);
        m_finishedMaps = std::move(read.finished);
        changed = true;
    }
    if (m_gameFolders.empty())
        m_gameFolders = GameFolders(m_options.GameFolderOrHere());
    changed = m_finishedMaps.Update(m_gameFolders, m_options.player) || changed;
    int left = 0;
    const int pick = m_newMapsDraw.Pick(m_finishedMaps, changed, m_nPhysics == 1 ? Physics::Cpm : Physics::Vq3, left);
    status = pick < 0 ? ", all finished" : ", new: " + std::to_string(left);
    return pick;
}
