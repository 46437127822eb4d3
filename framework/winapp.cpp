// CWinApp: the application object and its start.
#include <cstring>
#include <string>

#include "framework/afxwin.h"

namespace {
CWinApp* g_app = nullptr;
}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(const char* appName) : m_strAppName(appName) { g_app = this; }

CWinApp::~CWinApp()
{
    if (g_app == this)
        g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

void CWinApp::SetRegistryKey(const char* key) { m_strRegistryKey = key; }

HICON CWinApp::LoadIcon(UINT id) const { return ::LoadIconA(m_hInstance, MAKEINTRESOURCEA(id)); }

void CWinApp::OnHelp() {}

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() { return g_app != nullptr ? g_app->m_pMainWnd : nullptr; }

HINSTANCE AfxGetResourceHandle() { return g_app != nullptr ? g_app->m_hInstance : nullptr; }

bool CString::LoadString(unsigned id)
{
    // A string resource holds at most 65,535 characters.
    std::string buffer(65536, '\0');
    const int length = ::LoadStringA(AfxGetResourceHandle(), id, buffer.data(), static_cast<int>(buffer.size()));
    *this = CString(buffer.data(), length > 0 ? length : 0);
    return length > 0;
}

void AfxWinInit(HINSTANCE instance)
{
    CWinApp* app = AfxGetApp();
    app->m_hInstance = instance;
    if (app->m_strAppName.IsEmpty()) {
        // The executable's file name without its folder and extension.
        char path[MAX_PATH + 1] = {};
        GetModuleFileNameA(nullptr, path, MAX_PATH);
        const char* name = path;
        for (const char* p = path; *p != '\0'; ++p) {
            if (*p == '\\' || *p == '/')
                name = p + 1;
        }
        CString appName = name;
        if (const char* dot = std::strrchr(name, '.'); dot != nullptr)
            appName.Delete(static_cast<int>(dot - name), appName.GetLength());
        app->m_strAppName = appName;
    }
}

int AfxWinMain(HINSTANCE instance)
{
    AfxWinInit(instance);
    CWinApp* app = AfxGetApp();
    // Kivo's InitInstance runs the whole program in its dialog's modal loop and
    // returns false: the framework runs no message loop of its own.
    app->InitInstance();
    return app->ExitInstance();
}
