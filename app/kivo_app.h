// The application object.
#pragma once

#include "framework/afxwin.h"

class CKivoApp : public CWinApp {
public:
    ~CKivoApp() override = default;
    // Blocks until the main dialog closes, then clears m_pMainWnd and returns FALSE.
    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};

extern CKivoApp theApp;
