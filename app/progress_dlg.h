// The window that shows maplist.bat's progress while the list is made.
#pragma once

#include "framework/afxwin.h"
#include "maplist/batch.h"
#include "res/resource.h"

// Shown while maplist.bat takes its time: says that the map list is being made,
// with kivo-maplist's progress when it reports it, and a Cancel button. Ends by
// itself (IDOK) when the batch ends; Cancel or closing it ends the batch (IDCANCEL).
class CMapListProgressDlg : public CDialog {
public:
    CMapListProgressDlg(MapListBatch& batch, CWnd* parent) : CDialog(IDD, parent), m_batch(batch) {}
    ~CMapListProgressDlg() override = default;

    enum { IDD = IDD_MAPLIST_PROGRESS };

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}  // Enter away from the button does not leave the batch to itself
    void OnCancel() override;
    LRESULT OnTimer(WPARAM, LPARAM);

    MapListBatch& m_batch;
    MapListProgress m_shown{-1, -1};  // nothing shown yet
    bool m_cancelled = false;

    DECLARE_MESSAGE_MAP()
};
