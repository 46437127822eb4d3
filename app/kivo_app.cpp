// The application object: opens the main dialog and runs it.
#include "app/kivo_app.h"

#include "app/kivo_dlg.h"

BEGIN_MESSAGE_MAP(CKivoApp, CWinApp)
    ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

// The one application object; its name comes from the executable's file name.
CKivoApp theApp;

BOOL CKivoApp::InitInstance()
{
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    CWinApp::InitInstance();
    SetRegistryKey("Local AppWizard-Generated Applications");

    CKivoDlg dlg(m_options);
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    // The dialog was the whole program: end without a message loop.
    return FALSE;
}
