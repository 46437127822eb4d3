// The application object.
#pragma once

#include "app/options.h"
#include "framework/afxwin.h"
#include "pick/pick_session.h"

class CKivoApp : public CWinApp {
public:
    CKivoApp();
    ~CKivoApp() override = default;
    BOOL InitInstance() override;

    // Set by the entry before the framework runs: what the dialog starts with.
    Options m_options;
    PickReadAhead m_readAhead;

    DECLARE_MESSAGE_MAP()
};

extern CKivoApp theApp;
