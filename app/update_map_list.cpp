// The map list kept with the installed maps: a list kivo-maplist made is made again
// before a pass reads it once they changed, and the window menu's "Update map list"
// makes it again on request.
#include <filesystem>
#include <string>
#include <system_error>

#include "app/kivo_dlg.h"
#include "files/file.h"
#include "maker/list_record.h"
#include "maplist/batch.h"
#include "maplist/maplist.h"

namespace fs = std::filesystem;

bool CKivoDlg::FollowInstalledMaps(int batchRunsLeft)
{
    m_listOutOfDate = false;
    if (!FileOpens(kMapListFile))
        return false;  // a missing or unreadable list is the pass's to handle
    const MapListState state = CheckMapList(WorkingFolder());
    // One made or edited by hand stays as it is: the status line says it is behind.
    m_listOutOfDate = state != MapListState::kUpToDate;
    const std::string script = state == MapListState::kMadeOutOfDate && batchRunsLeft > 0 ? MapListScript() : "";
    if (script.empty())
        return false;
    // kivo-maplist renames the new list into place when it is whole: until then,
    // and after a failure, the old one is read.
    std::string errors;
    const bool ended = RunMapListBatch(script, errors);
    GenerateMapPass(batchRunsLeft - 1);
    if (ended && m_listOutOfDate)
        SayWhyNoMapList(errors, "did not update the map list");
    return true;
}

void CKivoDlg::UpdateMapList()
{
    if (m_makingList)
        return;
    const std::string script = MapListScript();
    if (script.empty()) {
        ShowListProblem(std::string("The map list (") + kMapListFile + ") cannot be updated: " + kMapListBatch +
                        " is missing.");
        return;
    }
    const fs::path game = WorkingFolder();
    if (FileOpens(kMapListFile) && !MapListMadeByMaker(game)) {
        // The player's own list is kept, replacing an older copy whole.
        std::error_code ec;
        if (!CopyReplacing(game / kMapListFile, game / kMapListBackupFile, ec)) {
            ShowListProblem(std::string("The map list (") + kMapListFile + ") was not updated: it could not be kept as " +
                            kMapListBackupFile + ": " + ec.message());
            return;
        }
    }
    std::string errors;
    const bool ended = RunMapListBatch(script, errors);
    GenerateMapPass(0);
    // Done when the list there is one kivo-maplist made of the maps installed now.
    const bool listThere = FileOpens(kMapListFile);
    if (ended && (!listThere || m_listOutOfDate || !MapListMadeByMaker(game)))
        SayWhyNoMapList(errors, listThere ? "did not update the map list" : "made no map list");
}
