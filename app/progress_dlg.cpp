// The window that shows maplist.bat's progress while the list is made.
#include "app/progress_dlg.h"

#include <cstdio>

namespace {
constexpr UINT_PTR kPollTimer = 1;
constexpr UINT kPollMilliseconds = 100;
}  // namespace

BEGIN_MESSAGE_MAP(CMapListProgressDlg, CDialog)
    ON_MESSAGE(WM_TIMER, &CMapListProgressDlg::OnTimer)
END_MESSAGE_MAP()

BOOL CMapListProgressDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetTimer(m_hWnd, kPollTimer, kPollMilliseconds, nullptr);
    return TRUE;
}

void CMapListProgressDlg::OnCancel()
{
    m_cancelled = true;
    KillTimer(m_hWnd, kPollTimer);
    m_batch.Stop();
    EndDialog(IDCANCEL);
}

LRESULT CMapListProgressDlg::OnTimer(WPARAM, LPARAM)
{
    // A tick already on its way when the player cancelled finds the batch stopped:
    // that is no batch that ended by itself, and the window's answer stays Cancel.
    if (m_cancelled)
        return 0;
    if (m_batch.WaitFor(0)) {
        KillTimer(m_hWnd, kPollTimer);
        EndDialog(IDOK);
        return 0;
    }
    MapListProgress progress;
    if (m_batch.Progress(progress) && (progress.done != m_shown.done || progress.total != m_shown.total)) {
        m_shown = progress;
        char text[100];
        std::snprintf(text, sizeof text, "%lld of %lld archives and map folders read", progress.done, progress.total);
        SetDlgItemTextA(m_hWnd, IDC_MAPLIST_PROGRESS, text);
    }
    return 0;
}
