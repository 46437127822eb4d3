// The Generate pass of the main dialog: the pick session says what the pass found,
// the dialog fills the chooser, shows the count, selects the pick and copies it;
// it runs maplist.bat when the session says to, and "Update map list".
#include <cstdio>
#include <cstring>
#include <string>

#include "app/clipboard.h"
#include "app/kivo_dlg.h"
#include "app/progress_dlg.h"
#include "common/map_list_contract.h"
#include "maplist/batch.h"
#include "maplist/maplist.h"

namespace {
// How often one pass runs maplist.bat when the list is missing: a batch file
// that did not make the list once will not make it on a second run.
constexpr int kMapListBatchRuns = 1;
// How long a batch runs before the player is shown that the list is being made.
constexpr unsigned kQuietBatchMilliseconds = 1000;
}  // namespace

void CKivoDlg::GenerateMap()
{
    if (TryGenerateMap(true) == PICK_MADE)
        SendPickToGame();
}

PickAnswer CKivoDlg::TryGenerateMap(bool asked)
{
    if (PassesHeld())
        return PICK_HELD;
    return GenerateMapPass(kMapListBatchRuns, asked) ? PICK_MADE : PICK_NO_MAP;
}

bool CKivoDlg::RunMapListBatch(const std::string& script, std::string& errors)
{
    MapListBatch batch(script);
    bool ended = batch.WaitFor(kQuietBatchMilliseconds);
    if (!ended) {
        m_batchWindowUp = true;
        CMapListProgressDlg progress(batch, this);
        ended = progress.DoModal() == IDOK;
        m_batchWindowUp = false;
    }
    batch.Stop();  // a batch still running here (the window could not be made) ends now
    errors = batch.ErrorOutput();
    // Where a terminal shows Kivo's standard error, the batch's lines still reach it.
    std::fputs(errors.c_str(), stderr);
    return ended;
}

void CKivoDlg::SayWhyNoMapList(const std::string& errors, const char* outcome, bool asked)
{
    std::string reason = LastErrorLine(errors);
    if (reason.rfind(kMakerLinePrefix, 0) == 0)
        reason.erase(0, std::strlen(kMakerLinePrefix));
    const std::string text = std::string(kMapListBatch) + " " + outcome + " (" + kMapListFile + ")" +
                             (reason.empty() ? " and gave no reason." : ":\n\n" + reason);
    if (asked) {
        ShowListProblem(text);
        return;
    }
    // A pass from the hot key or `kivo --next`, most often pressed in the game, says each
    // reason once, and in a box only while Kivo's window has the focus: no other program's
    // window loses it to the box. Else on the status line, which keeps it while it lasts.
    if (text == m_listProblemSaid)
        return;
    m_listProblemSaid = text;
    if (GetForegroundWindow() == m_hWnd) {
        ShowListProblem(text);
        return;
    }
    m_listNote = std::string("- ") + kMapListBatch + " " + outcome + (reason.empty() ? "" : ": " + reason);
    ShowStatus();
}

void CKivoDlg::ListProblemGone()
{
    m_listProblemSaid.clear();
    m_listNote.clear();
    ShowStatus();
}

void CKivoDlg::ShowStatus()
{
    const char* gap = !m_listNote.empty() && !m_gameNote.empty() ? " " : "";
    m_wndStatusBar.SetText((m_status + m_listNote + gap + m_gameNote).c_str(), 1, 0);
}

void CKivoDlg::ShowListProblem(const std::string& text, UINT icon)
{
    m_listProblemShown = true;
    // Its paths and kivo-maplist's words are UTF-8.
    MessageBoxUtf8(m_hWnd, text.c_str(), AfxGetApp()->m_strAppName, MB_OK | icon);
    m_listProblemShown = false;
}

void CKivoDlg::ShowMessageEntry(const char* message)
{
    m_cbMapList.AddString(message);
    m_cbMapList.SetCurSel(0);
}

bool CKivoDlg::GenerateMapPass(int batchRunsLeft, bool asked)
{
    UpdateData(TRUE);
    const PickSession::Pass pass = m_pick.Next(batchRunsLeft > 0, m_nPhysics == 1 ? Physics::Cpm : Physics::Vq3);
    if (!pass.script.empty()) {
        std::string errors;
        const bool ended = RunMapListBatch(pass.script, errors);
        const bool picked = GenerateMapPass(batchRunsLeft - 1, asked);
        // The chooser says that there is no list, or the status line that it is behind;
        // the player reads why, unless they cancelled.
        if (ended && (pass.listMissing ? !m_pick.ListOpens() : m_pick.ListOutOfDate()))
            SayWhyNoMapList(errors, pass.listMissing ? "made no map list" : "did not update the map list", asked);
        else if (ended)
            ListProblemGone();
        UpdateData(FALSE);
        return picked;
    }
    if (pass.refill) {
        m_cbMapList.ResetContent();
        m_cbMapList.AddSortedNames(m_pick.Names());
    }
    if (!pass.status.empty()) {
        m_status = pass.status;
        ShowStatus();
    }
    if (pass.message != nullptr) {
        ShowMessageEntry(pass.message);
        ShowSelectedMap(false);
    } else {
        m_cbMapList.SetCurSel(pass.pickName.empty() ? pass.pick
                                                    : m_cbMapList.FindStringExact(-1, pass.pickName.c_str()));
        CString name;
        m_cbMapList.GetLBText(m_cbMapList.GetCurSel(), name);
        CopyToClipboard(m_hWnd, name);
        ShowSelectedMap();
    }
    UpdateData(FALSE);
    return pass.message == nullptr;
}

void CKivoDlg::UpdateMapList()
{
    if (PassesHeld())
        return;
    std::string problem;
    const std::string script = m_pick.PrepareUpdate(problem);
    if (script.empty()) {
        ShowListProblem(problem);
        return;
    }
    std::string errors;
    const bool ended = RunMapListBatch(script, errors);
    GenerateMapPass(0, true);
    // Done when the list there is one kivo-maplist made of the maps installed now.
    if (ended && !m_pick.ListUpdated()) {
        SayWhyNoMapList(errors, m_pick.ListOpens() ? "did not update the map list" : "made no map list", true);
    } else if (ended) {
        ListProblemGone();
        SayWhatTheListLeavesOut();
    }
}

void CKivoDlg::SayWhatTheListLeavesOut()
{
    std::vector<LeftOutMap> first;
    const int count = m_pick.LeftOut(first);
    if (count <= 0)
        return;
    std::string text = "The new map list leaves out " + std::to_string(count) + (count == 1 ? " map" : " maps") +
                       ", which the game could not be started on by name" +
                       (static_cast<size_t>(count) > first.size() ? ". The first:\n" : ":\n");
    for (const LeftOutMap& map : first)
        text += "\n\"" + map.name + "\" " + map.why + ".";
    ShowListProblem(text, MB_ICONINFORMATION);
}
