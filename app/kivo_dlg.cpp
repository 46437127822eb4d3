#include "app/kivo_dlg.h"

BEGIN_MESSAGE_MAP(CKivoDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_BN_CLICKED(IDC_START_MAP, &CKivoDlg::StartMap)
    ON_BN_CLICKED(IDC_GENERATE_MAP, &CKivoDlg::GenerateMap)
END_MESSAGE_MAP()

CKivoDlg::CKivoDlg() : CDialog(IDD), m_hIcon(AfxGetApp()->LoadIcon(IDR_MAINFRAME)) {}

void CKivoDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Radio(dx, IDC_PHYSICS_VQ3, m_nPhysics);
    DDX_Radio(dx, IDC_MODE_DEFRAG, m_nMode);
    DDV_MinMaxInt(dx, m_nMode, 0, 2);
    DDX_Text(dx, IDC_MAP_NAME, m_strMapName);
    DDX_Control(dx, IDC_MAP_LIST, m_cbMapList);
}

BOOL CKivoDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    // "About Kivo..." at the end of the window menu, only when its text is there.
    CMenu sysMenu = GetSystemMenu(FALSE);
    if (sysMenu.m_hMenu != nullptr) {
        CString aboutMenu;
        aboutMenu.LoadString(IDS_ABOUTBOX);
        if (!aboutMenu.IsEmpty()) {
            sysMenu.AppendMenu(MF_SEPARATOR);
            sysMenu.AppendMenu(MF_STRING, IDM_ABOUTBOX, aboutMenu);
        }
    }

    m_wndStatusBar.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 0, 0}, this, 0);
    const int rightEdges[] = {200, -1};
    m_wndStatusBar.SetParts(2, rightEdges);
    m_wndStatusBar.SetText("Kivo", 0, 0);
    m_wndStatusBar.SetText("", 1, 0);

    // A map is chosen and on the clipboard before the window is first shown.
    GenerateMap();

    // Without the hot key (another program holds it) Kivo runs all the same.
    RegisterHotKey(m_hWnd, HOTKEY_GENERATE, MOD_CONTROL | MOD_ALT, 'S');
    UpdateData(FALSE);

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    return TRUE;
}

POINT IconOrigin(const RECT& client, int iconWidth, int iconHeight)
{
    return POINT{(client.right - client.left - iconWidth + 1) / 2, (client.bottom - client.top - iconHeight + 1) / 2};
}

void CKivoDlg::OnPaint()
{
    if (!IsIconic()) {
        CDialog::OnPaint();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    RECT client{};
    GetClientRect(&client);
    const POINT at = IconOrigin(client, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
    dc.DrawIcon(at.x, at.y, m_hIcon);
}

HICON CKivoDlg::OnQueryDragIcon() { return m_hIcon; }
