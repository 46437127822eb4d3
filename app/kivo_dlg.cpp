// The main dialog: its controls, window menu, hot key and commands.
#include "app/kivo_dlg.h"

#include <cctype>
#include <iterator>
#include <utility>

#include "app/about_dlg.h"
#include "app/clipboard.h"
#include "app/logo.h"
#include "pick/map_filter.h"
#include "platform/tell_player.h"
#include "settings/settings.h"

BEGIN_MESSAGE_MAP(CKivoDlg, CDialog)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_BN_CLICKED(IDC_START_MAP, &CKivoDlg::StartMap)
    ON_BN_CLICKED(IDC_GENERATE_MAP, &CKivoDlg::GenerateMap)
    ON_BN_CLICKED(IDC_MODE_FASTCAPS, &CKivoDlg::OnModeFastCaps)
    ON_BN_CLICKED(IDC_MODE_FREESTYLE, &CKivoDlg::OnModeFreestyle)
    ON_BN_CLICKED(IDC_MODE_DEFRAG, &CKivoDlg::OnModeDefrag)
    ON_BN_CLICKED(IDC_ABOUT, &CKivoDlg::OnAbout)
    ON_CBN_SELCHANGE(IDC_MAP_LIST, &CKivoDlg::OnMapListSelChange)
    ON_MESSAGE(WM_HOTKEY, &CKivoDlg::OnHotKey)
    ON_MESSAGE(WM_NEXT_PICK, &CKivoDlg::OnNextPick)
    ON_MESSAGE(WM_LAUNCH_FAILED, &CKivoDlg::OnLaunchFailed)
    ON_MESSAGE(WM_GAME_EVENT, &CKivoDlg::OnGameEvent)
    ON_MESSAGE(WM_HOTKEY_STATE, &CKivoDlg::OnHotKeyState)
    ON_MESSAGE(WM_DESTROY, &CKivoDlg::OnDestroy)
    ON_BN_CLICKED(IDC_HELP_BUTTON, &CKivoDlg::OnHelpButton)
    ON_BN_CLICKED(IDC_PHYSICS_VQ3, &CKivoDlg::OnPhysicsClicked)
    ON_BN_CLICKED(IDC_PHYSICS_CPM, &CKivoDlg::OnPhysicsClicked)
    ON_MESSAGE(WM_MAP_SHOWN, &CKivoDlg::OnMapShown)
END_MESSAGE_MAP()

// The help box speaks of the zip and maplist.bat on Windows; on Linux of what the
// package installs and of the player's own game folder.
#ifdef _WIN32
const char kHelpText[] =
    "1. Extract all files from the zip into your Quake 3 directory (for example: C:\\Games\\Quake3)\n\n"
    "2. Maplist.bat automatically creates a list of maps if you do not have a map list in your Quake 3 directory. \n"
    "When you want to update your maplist, you have to run the maplist.bat to update it.\n\n"
    "3. When you choose a map click on drop-down menu to select a map or you type in which map you would like to "
    "play.";
#else
const char kHelpText[] =
    "1. Start Kivo in your Quake 3 folder (for example: kivo ~/.q3a), or from the menu, which starts it in the "
    "folder the game keeps your maps in (~/.q3a). When Kivo does not find your game, Start Map offers to choose "
    "its program; \"Choose the game...\" in the right-click menu changes it.\n\n"
    "2. Kivo makes a list of maps (with kivo-maplist) if you do not have a map list in your Quake 3 folder, "
    "and makes it again when you install maps.\n"
    "To make it again yourself, right-click the window and choose \"Update map list\"; that menu holds "
    "\"New maps only\" and Kivo's other choices too.\n"
    "With \"Load picks in the game\" (right-click the window) each pick loads in the game Start Map started; "
    "a key bound in the game once loads a new random map there: bind F6 \"vstr kivo_next\"\n\n"
    "3. When you choose a map click on drop-down menu to select a map or you type in which map you would like to "
    "play.";
#endif

// Short: a tooltip shows it on one line, and Windows hands back at most 80 characters of a tool.
const char kMenuHint[] = "For more, " KIVO_WINDOW_MENU_WHERE ": Update map list, New maps only and more";

namespace {
void ShowAboutBox()
{
    CAboutDlg about;
    about.DoModal();
}
}  // namespace

CKivoDlg::CKivoDlg(Options options, PickReadAhead ahead)
    : CDialog(IDD),
      m_options(std::move(options)),
      m_launcher(m_options.game, m_options.gameFolder, WM_LAUNCH_FAILED, m_options.chosenGame),
      m_hIcon(AfxGetApp()->LoadIcon(IDR_MAINFRAME)),
      m_pick(m_options, std::move(ahead))
{
}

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
    m_inGame = m_options.inGame;

    // "Load picks in the game", "Show the map", "About Kivo..." with "Update map list" and
    // "Choose the game...", the pick filters and "New maps only", at the end of the window
    // menu, each only when its text is there.
    CMenu sysMenu = GetSystemMenu(FALSE);
    if (sysMenu.m_hMenu != nullptr) {
        // Before the others, which players and their tests find from the menu's end.
        CString inGameMenu;
        inGameMenu.LoadString(IDS_IN_GAME);
        if (!inGameMenu.IsEmpty()) {
            sysMenu.AppendMenu(MF_SEPARATOR);
            sysMenu.AppendMenu(MF_STRING | (m_inGame ? MF_CHECKED : MF_UNCHECKED), IDM_IN_GAME, inGameMenu);
        }
        CString showMapMenu;
        showMapMenu.LoadString(IDS_SHOW_MAP);
        if (!showMapMenu.IsEmpty()) {
            sysMenu.AppendMenu(MF_SEPARATOR);
            sysMenu.AppendMenu(MF_STRING | (m_options.showMap ? MF_CHECKED : MF_UNCHECKED), IDM_SHOW_MAP, showMapMenu);
        }
        CString aboutMenu;
        aboutMenu.LoadString(IDS_ABOUTBOX);
        if (!aboutMenu.IsEmpty()) {
            sysMenu.AppendMenu(MF_SEPARATOR);
            sysMenu.AppendMenu(MF_STRING, IDM_ABOUTBOX, aboutMenu);
            sysMenu.AppendMenu(MF_SEPARATOR);
            sysMenu.AppendMenu(MF_STRING, IDM_UPDATE_MAP_LIST, "Update map list");
            sysMenu.AppendMenu(MF_STRING, IDM_CHOOSE_GAME, "Choose the game...");
        }
        // The pick filters, before it: two of their own, then the styles, one checked.
        CString filterMenu;
        for (UINT text = IDS_DEFRAG_ONLY; text <= IDS_STYLE_TRAINING && filterMenu.LoadString(text); ++text) {
            if (text == IDS_DEFRAG_ONLY || text == IDS_STYLE_ANY)
                sysMenu.AppendMenu(MF_SEPARATOR);
            sysMenu.AppendMenu(MF_STRING, IDM_DEFRAG_ONLY + (text - IDS_DEFRAG_ONLY) * 0x10, filterMenu);
        }
        CheckFilters();
        CString newMapsMenu;
        newMapsMenu.LoadString(IDS_NEWMAPSONLY);
        if (!newMapsMenu.IsEmpty()) {
            sysMenu.AppendMenu(MF_SEPARATOR);
            sysMenu.AppendMenu(MF_STRING | (m_pick.NewMapsOnly() ? MF_CHECKED : MF_UNCHECKED), IDM_NEWMAPSONLY, newMapsMenu);
        }
    }

    ShowLogoAtDialogScale(m_hWnd);
    AddMenuHint();
    // Before the status line is made, which then sits under the texts' band.
    if (m_options.showMap)
        SetShowMap(true);

    m_wndStatusBar.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 0, 0}, this, 0);
    const int rightEdges[] = {200, -1};
    m_wndStatusBar.SetParts(2, rightEdges);
    m_wndStatusBar.SetText("Kivo", 0, 0);
    if (m_options.game.empty() && !m_options.chosenGame.empty())
        ShowChosenGame(m_options.chosenGame);
    m_wndStatusBar.SetText("", 1, 0);

    // A map is chosen and on the clipboard before the window is first shown; no game runs yet.
    TryGenerateMap(true);

    // Without the hot key (another program or another Kivo holds it) Kivo runs all the
    // same, and its label says so where it promised the key.
    m_hotKey.emplace(m_hWnd, HOTKEY_GENERATE, MOD_CONTROL | MOD_ALT, 'S');
    if (!m_hotKey->InForce())
        OnHotKeyState(HOTKEY_TAKEN, 0);
    // `kivo --next` picks as the hot key does, for a desktop or a game that lets no hot key through.
    m_pickListener.emplace(m_hWnd, HOTKEY_GENERATE);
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

void CKivoDlg::OnSysCommand(UINT id, LPARAM)
{
    if ((id & 0xFFF0) == IDM_ABOUTBOX)
        ShowAboutBox();
    else if ((id & 0xFFF0) == IDM_UPDATE_MAP_LIST)
        UpdateMapList();
    else if ((id & 0xFFF0) == IDM_NEWMAPSONLY)
        ToggleNewMapsOnly();
    else if ((id & 0xFFF0) >= IDM_DEFRAG_ONLY && (id & 0xFFF0) <= IDM_STYLE_TRAINING)
        ChooseFilter(id & 0xFFF0);
    else if ((id & 0xFFF0) == IDM_CHOOSE_GAME)
        ChooseGame();
    else if ((id & 0xFFF0) == IDM_SHOW_MAP)
        ToggleShowMap();
    else if ((id & 0xFFF0) == IDM_IN_GAME)
        ToggleInGame();
    else
        Default();
}

void CKivoDlg::OnAbout() { ShowAboutBox(); }

void CKivoDlg::OnModeDefrag()
{
    UpdateData(TRUE);
    UpdateData(FALSE);
    RewriteNext();
}

void CKivoDlg::OnModeFreestyle()
{
    UpdateData(TRUE);
    UpdateData(FALSE);
    RewriteNext();
}

void CKivoDlg::OnModeFastCaps()
{
    UpdateData(TRUE);
    GenerateMap();
    UpdateData(FALSE);
}

void CKivoDlg::OnMapListSelChange()
{
    // Read the controls first, so that a physics the player clicked since is kept.
    UpdateData(TRUE);
    m_cbMapList.GetLBText(m_cbMapList.GetCurSel(), m_strMapName);
    UpdateData(FALSE);
    ShowSelectedMap();
}

LRESULT CKivoDlg::OnHotKey(WPARAM, LPARAM)
{
    PickAsKeyDoes();
    return 0;
}

LRESULT CKivoDlg::OnNextPick(WPARAM, LPARAM) { return PickAsKeyDoes(); }

PickAnswer CKivoDlg::PickAsKeyDoes()
{
    const PickAnswer answer = TryGenerateMap(false);
    if (answer == PICK_HELD)
        return answer;
    // Whatever the pass left selected, a message entry too, goes on the clipboard.
    CString selected;
    m_cbMapList.GetLBText(m_cbMapList.GetCurSel(), selected);
    CopyToClipboard(m_hWnd, selected);
    if (answer == PICK_MADE)
        SendPickToGame();
    return answer;
}

std::string HotKeyLabel(HotKeyState state, const char* key)
{
    // The lines are broken here, to fit the label on every system (Linux statics do not wrap).
    switch (state) {
    case HOTKEY_NO_KEY:
        return "No hot key yet: set\none in the desktop's\nshortcut settings";
    case HOTKEY_TAKEN:
        return "CTRL+ALT+S is taken;\nGenerate Map\nstill picks";
    default: {
        // The label writes keys in capitals, as the desktop's name would not.
        std::string name(key != nullptr && *key != '\0' ? key : "CTRL+ALT+S");
        for (char& c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return "Press " + name + "\nto generate map";
    }
    }
}

LRESULT CKivoDlg::OnHotKeyState(WPARAM state, LPARAM key)
{
    SetDlgItemTextA(m_hWnd, IDC_HOTKEY_LABEL,
                    HotKeyLabel(static_cast<HotKeyState>(state), reinterpret_cast<const char*>(key)).c_str());
    return 0;
}

void CKivoDlg::ToggleNewMapsOnly()
{
    m_pick.SetNewMapsOnly(!m_pick.NewMapsOnly());
    RememberFlag(kNewMapsOnlySetting, m_pick.NewMapsOnly());
    GetSystemMenu(FALSE).CheckMenuItem(IDM_NEWMAPSONLY,
                                       MF_BYCOMMAND | (m_pick.NewMapsOnly() ? MF_CHECKED : MF_UNCHECKED));
    ShowCount();
}

void CKivoDlg::ChooseFilter(UINT command)
{
    Options choices = m_pick.Choices();
    if (command == IDM_DEFRAG_ONLY) {
        choices.defragOnly = !choices.defragOnly;
        RememberFlag(kDefragOnlySetting, choices.defragOnly);
    } else if (command == IDM_FOR_PHYSICS) {
        choices.forPhysics = !choices.forPhysics;
        RememberFlag(kForPhysicsSetting, choices.forPhysics);
    } else {
        const UINT style = (command - IDM_STYLE_ANY) / 0x10;  // 0: any
        choices.style = style == 0 ? "" : kPickStyles[style - 1];
        RememberValue(kStyleSetting, choices.style);
    }
    m_pick.SetFilters(choices.defragOnly, choices.forPhysics, choices.style);
    CheckFilters();
    ShowCount();
}

void CKivoDlg::CheckFilters()
{
    const Options& choices = m_pick.Choices();
    CMenu menu = GetSystemMenu(FALSE);
    const auto check = [&menu](UINT command, bool on) {
        menu.CheckMenuItem(command, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
    };
    check(IDM_DEFRAG_ONLY, choices.defragOnly);
    check(IDM_FOR_PHYSICS, choices.forPhysics);
    check(IDM_STYLE_ANY, choices.style.empty());
    for (UINT style = 0; style < std::size(kPickStyles); ++style)
        check(IDM_STYLE_RUN + style * 0x10, choices.style == kPickStyles[style]);
}

void CKivoDlg::OnPhysicsClicked()
{
    // Only the count of New maps only and of the filters depends on the physics; the
    // choice itself reaches m_nPhysics at the next reading exchange, as always.
    if (m_pick.NewMapsOnly() || FiltersOn(m_pick.Choices()))
        ShowCount();
    // The best time shown is that of the physics selected.
    ShowSelectedMap();
    RewriteNext();
}

void CKivoDlg::ShowCount()
{
    const std::string count =
        m_pick.CountText(IsDlgButtonChecked(m_hWnd, IDC_PHYSICS_CPM) == BST_CHECKED ? Physics::Cpm : Physics::Vq3);
    if (count.empty())
        return;
    m_status = count;
    ShowStatus();
}

void CKivoDlg::AddMenuHint()
{
    m_menuHint = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr,
                                 AfxGetApp()->m_hInstance, nullptr);
    if (m_menuHint == nullptr)
        return;  // the dialog works without its hint
    ::SendMessageA(m_menuHint, TTM_SETMAXTIPWIDTH, 0, 300);
    // The logo (the picture without an id of its own) and the hot key's label. Static
    // controls let the mouse through to the dialog: the tools are the dialog's own places.
    HWND logo = nullptr;
    for (HWND child = GetWindow(m_hWnd, GW_CHILD); child != nullptr && logo == nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP)
            logo = child;
    }
    UINT_PTR toolId = 0;
    for (HWND control : {logo, GetDlgItem(m_hWnd, IDC_HOTKEY_LABEL)}) {
        if (control == nullptr)
            continue;
        TOOLINFOA tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_SUBCLASS;
        tool.hwnd = m_hWnd;
        tool.uId = ++toolId;
        GetWindowRect(control, &tool.rect);
        MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&tool.rect), 2);
        tool.lpszText = const_cast<char*>(kMenuHint);
        ::SendMessageA(m_menuHint, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

void CKivoDlg::SetShowMap(bool on)
{
    if (!m_showMap)
        m_showMap = std::make_unique<MapShowPane>(m_hWnd, m_options.GameFolderOrHere(), m_options.player,
                                                  [this] { return m_pick.MapTable(); });
    m_pick.WantMapTable(on);
    m_showMap->Show(on);
    if (m_wndStatusBar.m_hWnd != nullptr)
        m_wndStatusBar.SendMessage(WM_SIZE, 0, 0);  // the bar keeps to the dialog's bottom edge
}

void CKivoDlg::ToggleShowMap()
{
    const bool on = !(m_showMap && m_showMap->On());
    SetShowMap(on);
    RememberFlag(kShowMapSetting, on);
    GetSystemMenu(FALSE).CheckMenuItem(IDM_SHOW_MAP, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
    ShowSelectedMap();
}

void CKivoDlg::ShowSelectedMap(bool isMap)
{
    if (!m_showMap || !m_showMap->On())
        return;
    const int selected = m_cbMapList.GetCurSel();
    if (!isMap || selected < 0) {
        m_showMap->Clear();
        return;
    }
    CString name;
    m_cbMapList.GetLBText(selected, name);
    m_showMap->Follow(static_cast<const char*>(name),
                      IsDlgButtonChecked(m_hWnd, IDC_PHYSICS_CPM) == BST_CHECKED ? Physics::Cpm : Physics::Vq3);
}

LRESULT CKivoDlg::OnMapShown(WPARAM serial, LPARAM)
{
    if (m_showMap)
        m_showMap->TakeAnswer(serial);
    return 0;
}

LRESULT CKivoDlg::OnDestroy(WPARAM, LPARAM)
{
    if (m_menuHint != nullptr)
        DestroyWindow(m_menuHint);
    m_menuHint = nullptr;
    m_pickListener.reset();
    m_hotKey.reset();
    m_showMap.reset();  // its worker ends while the window is there to take nothing more
    m_game.reset();
    return 0;
}

void CKivoDlg::OnHelpButton() { MessageBox(kHelpText, "Kivo 1.0 Help", MB_OK | MB_ICONQUESTION); }
