// The application object.
#pragma once

#include "app/options.h"
#include "framework/afxwin.h"

class CKivoApp : public CWinApp {
public:
    ~CKivoApp() override = default;
    BOOL InitInstance() override;

    // What the entry found on the command line, set before AfxWinMain: the dialog's.
    Options m_options;

    DECLARE_MESSAGE_MAP()
};

extern CKivoApp theApp;
