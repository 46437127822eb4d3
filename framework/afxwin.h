// Kivo's application framework: the application object, windows, dialogs,
// controls, message tables and dialog data exchange, on the Win32 API.
#pragma once

#include <memory>

#include <new>

#include "framework/afxstr.h"
#include "platform/winapi.h"

class CCmdTarget;
class CWnd;
class CDataExchange;
class ChooserNames;

// The framework's standard Help command.
constexpr UINT ID_HELP = 0xE146;

// ---- Message tables -------------------------------------------------------

namespace afx {

using Handler = LRESULT (*)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);

struct MsgMapEntry {
    UINT message;  // 0 ends the table
    UINT code;     // notification code, for WM_COMMAND
    UINT id;       // control or command id, for WM_COMMAND
    Handler handler;
};

struct MsgMap {
    const MsgMap* (*base)();
    const MsgMapEntry* entries;
};

// Calls a member handler of class C with the arguments its signature takes.
template <class F, F f>
struct Thunk;
template <class C, void (C::*f)()>
struct Thunk<void (C::*)(), f> {
    static LRESULT Call(CCmdTarget* t, WPARAM, LPARAM) { (static_cast<C*>(t)->*f)(); return 0; }
};
template <class C, void (C::*f)(UINT, LPARAM)>
struct Thunk<void (C::*)(UINT, LPARAM), f> {
    static LRESULT Call(CCmdTarget* t, WPARAM w, LPARAM l) { (static_cast<C*>(t)->*f)(static_cast<UINT>(w), l); return 0; }
};
template <class C, HICON (C::*f)()>
struct Thunk<HICON (C::*)(), f> {
    static LRESULT Call(CCmdTarget* t, WPARAM, LPARAM) { return reinterpret_cast<LRESULT>((static_cast<C*>(t)->*f)()); }
};
template <class C, LRESULT (C::*f)(WPARAM, LPARAM)>
struct Thunk<LRESULT (C::*)(WPARAM, LPARAM), f> {
    static LRESULT Call(CCmdTarget* t, WPARAM w, LPARAM l) { return (static_cast<C*>(t)->*f)(w, l); }
};

}  // namespace afx

#define AFX_THUNK(fn) (&afx::Thunk<decltype(fn), fn>::Call)

#define DECLARE_MESSAGE_MAP()                       \
protected:                                          \
    static const afx::MsgMap* GetThisMessageMap();  \
    const afx::MsgMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                          \
    const afx::MsgMap* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const afx::MsgMap* theClass::GetThisMessageMap()                                   \
    {                                                                                  \
        using ThisClass [[maybe_unused]] = theClass;                                               \
        using TheBaseClass = baseClass;                                               \
        static const afx::MsgMapEntry entries[] = {
#define END_MESSAGE_MAP()                                                  \
            {0, 0, 0, nullptr}                                             \
        };                                                                 \
        static const afx::MsgMap map = {&TheBaseClass::GetThisMessageMap, entries}; \
        return &map;                                                       \
    }

#define ON_COMMAND(id, fn) {WM_COMMAND, 0, static_cast<UINT>(id), AFX_THUNK(fn)},
#define ON_BN_CLICKED(id, fn) {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), AFX_THUNK(fn)},
#define ON_CBN_SELCHANGE(id, fn) {WM_COMMAND, CBN_SELCHANGE, static_cast<UINT>(id), AFX_THUNK(fn)},
#define ON_MESSAGE(message, fn) {static_cast<UINT>(message), 0, 0, AFX_THUNK(fn)},
#define ON_WM_SYSCOMMAND() {WM_SYSCOMMAND, 0, 0, AFX_THUNK(&ThisClass::OnSysCommand)},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, AFX_THUNK(&ThisClass::OnPaint)},
#define ON_WM_QUERYDRAGICON() {WM_QUERYDRAGICON, 0, 0, AFX_THUNK(&ThisClass::OnQueryDragIcon)},

// Anything that can have a message table.
class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
    // The handler for a message (and, for WM_COMMAND, its code and id), or null.
    afx::Handler FindHandler(UINT message, UINT code, UINT id) const;

protected:
    static const afx::MsgMap* GetThisMessageMap();
    virtual const afx::MsgMap* GetMessageMap() const;
};

// ---- Windows --------------------------------------------------------------

class CMenu {
public:
    HMENU m_hMenu = nullptr;
    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, const char* text = nullptr);
    UINT CheckMenuItem(UINT id, UINT check);
};

class CWnd : public CCmdTarget {
public:
    HWND m_hWnd = nullptr;

    HWND GetSafeHwnd() const { return m_hWnd; }
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    int MessageBox(const char* text, const char* caption = nullptr, UINT type = MB_OK);
    CMenu GetSystemMenu(BOOL revert) const;
    HICON SetIcon(HICON icon, BOOL bigIcon);
    BOOL IsIconic() const;
    void GetClientRect(RECT* rect) const;
    // Centres the window over its owner when that is shown and not minimized,
    // otherwise in the work area, and keeps it inside the work area.
    void CenterWindow();

    // Runs the table's handler for a message; false when there is none.
    // A framework error that escapes the handler is reported in a message box.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

protected:
    virtual void DoDataExchange(CDataExchange*) {}
    // The platform's default processing of the message being handled.
    LRESULT Default();

    MSG m_currentMsg{};
};

// Shows an error that escaped a handler, owned by `owner`.
void AfxReportError(HWND owner, const CException& error);
void AfxReportOutOfMemory(HWND owner);
// A message box captioned with the application's name, owned by its main window.
int AfxMessageBox(const char* text, UINT type = MB_OK);

// Runs `body`; a framework error that escapes it is reported in a message box owned by `owner`.
template <class Body>
void AfxCallGuarded(HWND owner, Body&& body)
{
    try {
        body();
    } catch (const CException& error) {
        AfxReportError(owner, error);
    } catch (const std::bad_alloc&) {
        AfxReportOutOfMemory(owner);
    }
}

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    // Runs the dialog modally; gives the closing command, or -1 when it could not be made.
    virtual INT_PTR DoModal();
    // Set-up before the dialog is shown: the first writing exchange.
    virtual BOOL OnInitDialog();
    void EndDialog(int result);

    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

protected:
    virtual void OnOK();
    virtual void OnCancel();
    void OnPaint();

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

    DECLARE_MESSAGE_MAP()

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
};

// ---- Controls -------------------------------------------------------------

class CComboBox : public CWnd {
public:
    void ResetContent();
    int AddString(const char* text);
    // Adds names already in the chooser's order, with one repaint at the end; they are
    // shared with their owner (Linux) or copied (Windows).
    void AddSortedNames(const std::shared_ptr<const ChooserNames>& names);
    // The first entry after `start` (-1: from the first) equal to `text` but for case; CB_ERR when none is.
    int FindStringExact(int start, const char* text) const;
    int GetCount() const;
    int SetCurSel(int index);
    int GetCurSel() const;
    // The text of the entry at `index`; an index without entry is an invalid argument.
    void GetLBText(int index, CString& text) const;
};

class CStatusBarCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    BOOL SetParts(int parts, const int* rightEdges);
    BOOL SetText(const char* text, int part, int type);
};

// Painting of a window between BeginPaint and EndPaint.
class CPaintDC {
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;
    HDC GetSafeHdc() const { return m_hDC; }
    BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }

private:
    HWND m_hWnd;
    PAINTSTRUCT m_ps{};
    HDC m_hDC;
};

// ---- Dialog data exchange -------------------------------------------------

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
    // The control with this id; it becomes the one that gets the focus on failure.
    HWND PrepareCtrl(int id);
    // Gives the focus to the last prepared control and ends the exchange.
    [[noreturn]] void Fail();

    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;

private:
    HWND m_hWndLastControl = nullptr;
};

void DDX_Radio(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue);

// ---- Threads --------------------------------------------------------------

using AFX_THREADPROC = unsigned (*)(void* param);

// A worker thread that deletes its own object when it ends.
class CWinThread {
public:
    CWinThread(AFX_THREADPROC proc, void* param) : m_pfnThreadProc(proc), m_pThreadParams(param) {}
    virtual ~CWinThread() = default;

private:
    friend CWinThread* AfxBeginThread(AFX_THREADPROC, void*, int, UINT, DWORD, LPSECURITY_ATTRIBUTES);
    AFX_THREADPROC m_pfnThreadProc;
    void* m_pThreadParams;
};

// Starts `proc(param)` on a new thread at once; null when no thread could be made.
// The returned object belongs to the thread and may be gone by the time the caller looks.
CWinThread* AfxBeginThread(AFX_THREADPROC proc, void* param, int priority = THREAD_PRIORITY_NORMAL, UINT stackSize = 0,
                           DWORD createFlags = 0, LPSECURITY_ATTRIBUTES security = nullptr);
// How many threads started by AfxBeginThread have not ended yet (nothing waits for
// them; a test waits for them to end before it looks at what they did).
int AfxRunningThreads();

// ---- Application ----------------------------------------------------------

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(const char* appName = nullptr);
    ~CWinApp() override;
    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // The maker's name, which says that the profile is kept in the registry. The
    // profile's key is named after the application alone (GetProfileString below).
    void SetRegistryKey(const char* key);
    HICON LoadIcon(UINT id) const;
#ifdef _WIN32
    // The application's profile, what it keeps for the user from one start to the next:
    // the values of HKEY_CURRENT_USER\Software\<m_strProfileName>\<section>. Reading
    // makes no key; `defaultValue` stands for a value that is not there (or is not a
    // string, or not a number). Writing makes the keys it needs; false when it could not.
    // Strings are UTF-8, as every text of Kivo's.
    // (On Linux a program keeps its own file: the platform has no registry.)
    CString GetProfileString(const char* section, const char* entry, const char* defaultValue = nullptr) const;
    BOOL WriteProfileString(const char* section, const char* entry, const char* value);
    UINT GetProfileInt(const char* section, const char* entry, int defaultValue) const;
    BOOL WriteProfileInt(const char* section, const char* entry, int value);
#endif
    // The framework's standard Help command: Kivo has no help file, so it shows nothing.
    void OnHelp();

    CWnd* m_pMainWnd = nullptr;
    CString m_strAppName;
    CString m_strRegistryKey;
    // The name the profile is kept under: the application's name unless set before AfxWinInit.
    CString m_strProfileName;
    HINSTANCE m_hInstance = nullptr;

    DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetResourceHandle();
// Sets up the application object for this process: instance and name.
void AfxWinInit(HINSTANCE instance);
// The framework's entry: set-up, then the application's InitInstance, which runs the program.
int AfxWinMain(HINSTANCE instance);
