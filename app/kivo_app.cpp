// The application object: opens the main dialog and runs it.
#include "app/kivo_app.h"

#include <utility>

#include "app/kivo_dlg.h"

BEGIN_MESSAGE_MAP(CKivoApp, CWinApp)
    ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

// The one application object; its name comes from the executable's file name.
CKivoApp theApp;

// The profile is Kivo's under any file name the program has (a copy named "Kivo (1).exe"
// finds the choices made before), and is there before the entry reads it.
CKivoApp::CKivoApp()
{
    m_strProfileName = "Kivo";
#ifndef _WIN32
    // The program's file is kivo, as Linux names its programs; the boxes carry the name
    // the player knows, as those of Kivo.exe do.
    m_strAppName = "Kivo";
#endif
}

BOOL CKivoApp::InitInstance()
{
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    CWinApp::InitInstance();
    SetRegistryKey("Local AppWizard-Generated Applications");

    CKivoDlg dlg(m_options, std::move(m_readAhead));
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    // The dialog was the whole program: end without a message loop.
    return FALSE;
}
