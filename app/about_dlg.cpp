// The About box: its logo and credits.
#include "app/about_dlg.h"

#include "app/logo.h"

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
END_MESSAGE_MAP()

BOOL CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    ShowLogoAtDialogScale(m_hWnd);
    return TRUE;  // the focus to "Close", the first tab stop
}
