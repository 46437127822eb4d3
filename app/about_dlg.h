// The About box, opened from the window menu.
#pragma once

#include "framework/afxwin.h"
#include "res/resource.h"

// The About box: the logo and the credits, closed with "Close".
class CAboutDlg : public CDialog {
public:
    CAboutDlg() : CDialog(IDD) {}
    ~CAboutDlg() override = default;

    enum { IDD = IDD_ABOUTBOX };

protected:
    BOOL OnInitDialog() override;

    DECLARE_MESSAGE_MAP()
};
