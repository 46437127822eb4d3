// CWnd and its kin: message maps, windows, menus, the chooser, the status bar, message boxes.
#include <string>

#include "framework/afxwin.h"
#include "platform/chooser_order.h"
#ifdef _WIN32
#include "platform/system_combo_order_win32.h"
#endif

// ---- Message tables -------------------------------------------------------

const afx::MsgMap* CCmdTarget::GetThisMessageMap()
{
    // The entry with message 0 stops FindHandler's scan of a table, and the null base below stops
    // its walk from class to class.
    static const afx::MsgMapEntry entries[] = {{0, 0, 0, nullptr}};
    static const afx::MsgMap map = {nullptr, entries};
    return &map;
}

const afx::MsgMap* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// The walk goes from the object's own table towards its bases and the first match wins, so a
// class's entry hides its base's entry for the same message.
afx::Handler CCmdTarget::FindHandler(UINT message, UINT code, UINT id) const
{
    for (const afx::MsgMap* map = GetMessageMap(); map != nullptr; map = map->base ? map->base() : nullptr) {
        for (const afx::MsgMapEntry* e = map->entries; e->message != 0; ++e) {
            if (e->message == message && (message != WM_COMMAND || (e->code == code && e->id == id)))
                return e->handler;
        }
    }
    return nullptr;
}

// ---- Errors ---------------------------------------------------------------

namespace {
CString SystemErrorText(DWORD code)
{
    char buffer[512] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                   buffer, sizeof buffer, nullptr);
    // A failed FormatMessageA returns 0, which makes the text empty and leads AfxReportError to
    // its own wording. System messages end in a line break, which the loop below trims.
    std::string text(buffer, n);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text.c_str();
}

int AppMessageBox(HWND owner, const char* text, UINT type)
{
    CWinApp* app = AfxGetApp();
    return MessageBoxA(owner, text, app ? app->m_strAppName.GetString() : nullptr, type);
}
}  // namespace

void AfxReportError(HWND owner, const CException& error)
{
    // Out of memory has its own message; any other exception type is reported with the system's
    // text for an invalid argument.
    if (dynamic_cast<const CMemoryException*>(&error) != nullptr) {
        AfxReportOutOfMemory(owner);
        return;
    }
    CString text = SystemErrorText(static_cast<DWORD>(E_INVALIDARG));
    if (text.IsEmpty())
        text = "Internal application error.";
    AppMessageBox(owner, text, MB_OK | MB_ICONSTOP);
}

void AfxReportOutOfMemory(HWND owner) { AppMessageBox(owner, "Out of memory.", MB_OK | MB_ICONEXCLAMATION); }

int AfxMessageBox(const char* text, UINT type)
{
    CWnd* main = AfxGetMainWnd();
    return AppMessageBox(main ? main->m_hWnd : nullptr, text, type);
}

// ---- Windows --------------------------------------------------------------

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const char* text) { return ::AppendMenuA(m_hMenu, flags, id, text); }

UINT CMenu::CheckMenuItem(UINT id, UINT check) { return ::CheckMenuItem(m_hMenu, id, check); }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

// DoDataExchange refuses the user's input by throwing CUserException, which becomes FALSE here;
// CDialog::OnOK then leaves the dialog open. Other exception types pass through to the caller.
BOOL CWnd::UpdateData(BOOL saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (const CUserException&) {
        return FALSE;
    }
    return TRUE;
}

int CWnd::MessageBox(const char* text, const char* caption, UINT type)
{
    CWinApp* app = AfxGetApp();
    if (caption == nullptr && app != nullptr)
        caption = app->m_strAppName;
    return ::MessageBoxA(m_hWnd, text, caption, type);
}

CMenu CWnd::GetSystemMenu(BOOL revert) const
{
    CMenu menu;
    menu.m_hMenu = ::GetSystemMenu(m_hWnd, revert);
    return menu;
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon)
{
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }

void CWnd::GetClientRect(RECT* rect) const { ::GetClientRect(m_hWnd, rect); }

void CWnd::CenterWindow()
{
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    // The work area is the fallback: a hidden or minimized owner has no useful place on the screen
    // to centre on.
    RECT area = work;
    HWND owner = GetWindow(m_hWnd, GW_OWNER);
    if (owner != nullptr && IsWindowVisible(owner) && !::IsIconic(owner))
        GetWindowRect(owner, &area);

    RECT self{};
    GetWindowRect(m_hWnd, &self);
    const int width = self.right - self.left;
    const int height = self.bottom - self.top;
    // With an owner from 100 to 900 and a width of 400, x is (100 + 900 - 400) / 2 = 300.
    int x = (area.left + area.right - width) / 2;
    int y = (area.top + area.bottom - height) / 2;
    // Keep the whole window inside the work area, its top left corner first.
    if (x + width > work.right)
        x = work.right - width;
    if (y + height > work.bottom)
        y = work.bottom - height;
    // These two checks come last so that a window larger than the work area keeps its top left
    // corner visible: with a width of 1200 in an area from 0 to 1000, x goes from -100 to -200 and
    // then to 0.
    if (x < work.left)
        x = work.left;
    if (y < work.top)
        y = work.top;
    SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Passes on the message OnWndMsg stored in m_currentMsg, so it belongs inside a running handler,
// as in CDialog::OnPaint.
LRESULT CWnd::Default()
{
    return DefWindowProcA(m_hWnd, m_currentMsg.message, m_currentMsg.wParam, m_currentMsg.lParam);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // A WM_COMMAND packs both values into wParam: 0x00010002 gives code 1 and id 2. Other messages
    // are matched by number alone.
    const UINT code = message == WM_COMMAND ? HIWORD(wParam) : 0;
    const UINT id = message == WM_COMMAND ? LOWORD(wParam) : 0;
    afx::Handler handler = FindHandler(message, code, id);
    if (handler == nullptr)
        return FALSE;

    // A handler can cause another message to this same object before it returns. Restoring the
    // outer message afterwards keeps a later Default() call in the outer handler on its own
    // message.
    const MSG outer = m_currentMsg;
    m_currentMsg.hwnd = m_hWnd;
    m_currentMsg.message = message;
    m_currentMsg.wParam = wParam;
    m_currentMsg.lParam = lParam;
    // *result is assigned only when the handler returns, so one that throws leaves the caller's
    // value, which is 0 in DialogProc.
    AfxCallGuarded(m_hWnd, [&] { *result = handler(this, wParam, lParam); });
    m_currentMsg = outer;
    return TRUE;
}

// ---- Controls -------------------------------------------------------------

void CComboBox::ResetContent() { SendMessage(CB_RESETCONTENT); }

int CComboBox::AddString(const char* text)
{
    return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}

void CComboBox::AddSortedNames(const std::shared_ptr<const ChooserNames>& names)
{
    // A drop-down that repaints after each entry takes several times as long to fill.
    SendMessage(WM_SETREDRAW, FALSE);
#ifdef _WIN32
    // Reserving room for the entries and their text up front spares the control repeated growth
    // while it fills.
    SendMessage(CB_INITSTORAGE, names->size(), static_cast<LPARAM>(names->TextBytes()));
    // Into an empty control the names go in its own order, each where it belongs,
    // without its search for each place: it stays sorted as if each were added.
    const std::vector<uint32_t> order = GetCount() == 0 ? SystemComboOrder(*names) : std::vector<uint32_t>();
    // The order is empty when the control already had entries or SystemComboOrder gave none;
    // AddString then leaves each place to the control.
    if (!order.empty()) {
        // CB_INSERTSTRING with -1 appends and never sorts, so the order has to be the control's
        // own already.
        for (const uint32_t i : order)
            SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(names->c_str(i)));
    } else {
        for (size_t i = 0; i < names->size(); ++i)
            AddString(names->c_str(i));
    }
#else
    // The Linux drop-down shares the names with their owner, without a copy.
    SendMessage(CB_ADDSORTEDNAMES, 0, reinterpret_cast<LPARAM>(&names));
#endif
    // Turning redraw back on does not paint what changed meanwhile; the InvalidateRect below asks
    // for that.
    SendMessage(WM_SETREDRAW, TRUE);
    InvalidateRect(m_hWnd, nullptr, TRUE);
}

int CComboBox::GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }

int CComboBox::FindStringExact(int start, const char* text) const
{
    return static_cast<int>(SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
}

int CComboBox::SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index))); }

int CComboBox::GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }

void CComboBox::GetLBText(int index, CString& text) const
{
    const auto length = static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index)));
    // An index without an entry throws before the caller's string is touched.
    if (length == CB_ERR)
        AfxThrowInvalidArgException();
    // The length leaves out the NUL that CB_GETLBTEXT also writes: for 5 characters it lands at
    // buffer[5], where std::string keeps its own terminator.
    char* buffer = text.GetBufferSetLength(length);
    SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
    text.ReleaseBuffer();
}

BOOL CStatusBarCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    // For a child window the menu argument carries the control's id. The parent's window must
    // exist by now, since its handle is passed here.
    m_hWnd = CreateWindowExA(0, STATUSCLASSNAMEA, nullptr, style, rect.left, rect.top, rect.right - rect.left,
                             rect.bottom - rect.top, parent->m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                             AfxGetResourceHandle(), nullptr);
    return m_hWnd != nullptr;
}

BOOL CStatusBarCtrl::SetParts(int parts, const int* rightEdges)
{
    return static_cast<BOOL>(SendMessage(SB_SETPARTS, static_cast<WPARAM>(parts), reinterpret_cast<LPARAM>(rightEdges)));
}

BOOL CStatusBarCtrl::SetText(const char* text, int part, int type)
{
    // The part number takes the low byte and the drawing type the bits above it: part 1 with type
    // 0x0100 is sent as 0x0101.
    return static_cast<BOOL>(SendMessage(SB_SETTEXTA, static_cast<WPARAM>(part | type), reinterpret_cast<LPARAM>(text)));
}

// BeginPaint reads m_hWnd, so that member must stay declared before m_hDC: members are initialized
// in the order of their declaration.
CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd->m_hWnd), m_hDC(BeginPaint(m_hWnd, &m_ps)) {}

// Ends the painting with the same m_ps that BeginPaint filled, so the object must live until the
// drawing is done.
CPaintDC::~CPaintDC() { EndPaint(m_hWnd, &m_ps); }
