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

#ifdef _WIN32
namespace {
// The profile's key of `section`, opened for reading, or made for writing; null when it could not be.
HKEY SectionKey(const CString& profileName, const char* section, bool make)
{
    if (profileName.IsEmpty())
        return nullptr;
    const std::string path = std::string("Software\\") + static_cast<const char*>(profileName) + "\\" + section;
    HKEY key = nullptr;
    const LONG status = make ? RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                               KEY_SET_VALUE, nullptr, &key, nullptr)
                             : RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &key);
    return status == ERROR_SUCCESS ? key : nullptr;
}
}  // namespace

// Kivo's texts are UTF-8 (a game's path named in any language): the strings are kept
// through the wide functions, so that the registry holds the very letters.
CString CWinApp::GetProfileString(const char* section, const char* entry, const char* defaultValue) const
{
    CString value = defaultValue != nullptr ? defaultValue : "";
    HKEY key = SectionKey(m_strProfileName, section, false);
    if (key == nullptr)
        return value;
    const std::wstring name = WideText(entry);
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
        std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
        if (RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) ==
                ERROR_SUCCESS &&
            type == REG_SZ)
            value = Utf8Text(text.c_str()).c_str();  // the stored string ends in its own NUL, or none
    }
    RegCloseKey(key);
    return value;
}

BOOL CWinApp::WriteProfileString(const char* section, const char* entry, const char* value)
{
    HKEY key = SectionKey(m_strProfileName, section, true);
    if (key == nullptr)
        return FALSE;
    const std::wstring text = WideText(value);
    const LONG status =
        RegSetValueExW(key, WideText(entry).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

UINT CWinApp::GetProfileInt(const char* section, const char* entry, int defaultValue) const
{
    UINT value = static_cast<UINT>(defaultValue);
    HKEY key = SectionKey(m_strProfileName, section, false);
    if (key == nullptr)
        return value;
    DWORD type = 0;
    DWORD stored = 0;
    DWORD size = sizeof stored;
    if (RegQueryValueExA(key, entry, nullptr, &type, reinterpret_cast<BYTE*>(&stored), &size) == ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof stored)
        value = stored;
    RegCloseKey(key);
    return value;
}

BOOL CWinApp::WriteProfileInt(const char* section, const char* entry, int value)
{
    HKEY key = SectionKey(m_strProfileName, section, true);
    if (key == nullptr)
        return FALSE;
    const DWORD stored = static_cast<DWORD>(value);
    const LONG status = RegSetValueExA(key, entry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&stored), sizeof stored);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}
#endif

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
        // The executable's file name without its folder and extension, from its whole
        // path: a fixed buffer would cut a long folder's path and leave a piece of it.
        const std::string path = ProgramFile();
        const char* name = path.c_str();
        for (const char* p = name; *p != '\0'; ++p) {
            if (*p == '\\' || *p == '/')
                name = p + 1;
        }
        CString appName = name;
        if (const char* dot = std::strrchr(name, '.'); dot != nullptr)
            appName.Delete(static_cast<int>(dot - name), appName.GetLength());
        app->m_strAppName = appName;
    }
    if (app->m_strProfileName.IsEmpty())
        app->m_strProfileName = app->m_strAppName;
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
