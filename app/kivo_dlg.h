// The main dialog: the chooser, physics and mode, Generate and Start Map.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/show_map.h"
#include "desktop/hot_key/hot_key.h"
#include "desktop/next_pick/next_pick.h"
#include "framework/afxwin.h"
#include "game/game_link.h"
#include "launch/launcher.h"
#include "pick/pick_session.h"
#include "res/resource.h"

// Id of the Ctrl+Alt+S registration.
constexpr int HOTKEY_GENERATE = 100;

// What the Help button shows.
extern const char kHelpText[];
// The tooltip of the logo and the label under it: where the window menu's entries are.
extern const char kMenuHint[];

// Posted by a launch thread that could not start the game: the dialog shows why.
constexpr UINT WM_LAUNCH_FAILED = WM_APP + 1;
// Posted by the link to the running game: wParam is one of GameLink::Event.
constexpr UINT WM_GAME_EVENT = WM_APP + 2;

// The hot-key label's text for what became of Ctrl+Alt+S: `key` is the key the desktop
// gave in its place (as it writes it, "Ctrl+Alt+D"), or null for Ctrl+Alt+S itself.
std::string HotKeyLabel(HotKeyState state, const char* key);

// Where a minimized window draws its icon: centred, the halves rounded toward zero.
POINT IconOrigin(const RECT& client, int iconWidth, int iconHeight);

class CKivoDlg : public CDialog {
public:
    // `ahead`: the list and demos of the options' game folder, read while the window is made.
    explicit CKivoDlg(Options options = {}, PickReadAhead ahead = {});
    ~CKivoDlg() override = default;

    enum { IDD = IDD_KIVO_DIALOG };

    // The Generate pass: fills the chooser from the map list, shows the count,
    // picks one entry at random, selects it and copies it to the clipboard.
    void GenerateMap();
    // The same, unless a window of Kivo's holds the passes: what the hot key and
    // `kivo --next` are answered. `asked`: in Kivo's window (SayWhyNoMapList).
    PickAnswer TryGenerateMap(bool asked);
    // Starts the game on the selected map with the chosen physics and mode.
    void StartMap();

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnSysCommand(UINT id, LPARAM lParam);
    void OnPaint();
    HICON OnQueryDragIcon();
    void OnModeFastCaps();
    void OnModeFreestyle();
    void OnModeDefrag();
    void OnAbout();
    void OnMapListSelChange();
    LRESULT OnHotKey(WPARAM id, LPARAM keys);
    // `kivo --next`: picks as the hot key does, and answers whether it did.
    LRESULT OnNextPick(WPARAM id, LPARAM);
    // The pick of the hot key and `kivo --next`: what the pass left selected is copied.
    PickAnswer PickAsKeyDoes();
    LRESULT OnLaunchFailed(WPARAM, LPARAM);
    LRESULT OnHotKeyState(WPARAM state, LPARAM key);
    // The window goes: the hot key and `kivo --next` go with it.
    LRESULT OnDestroy(WPARAM, LPARAM);
    void OnHelpButton();
    // The window menu's "Update map list": makes the list again, one made or edited by
    // hand kept first as maplistdf.txt.bak, and runs the Generate pass on it.
    void UpdateMapList();

    // One pass, which may run maplist.bat that many more times when the list is missing
    // or kivo-maplist's list is behind the installed maps. True when it picked a map.
    bool GenerateMapPass(int batchRunsLeft, bool asked);
    // Runs `script` (maplist.bat) and waits for it to end; after a second it shows a
    // window with its progress, in which the player may cancel it. False when they
    // did; `errors` gets what it wrote on its standard error.
    bool RunMapListBatch(const std::string& script, std::string& errors);
    // Tells the player why maplist.bat made no list (or, with `outcome`, what else it did
    // not do): the last line of its standard error. In a message box when they `asked`
    // in Kivo's window (Generate Map, the window menu, the start-up pass); else once for
    // each reason, and on the status line while another program's window has the focus.
    void SayWhyNoMapList(const std::string& errors, const char* outcome, bool asked);
    // The list was made as asked: a reason said before may be said again.
    void ListProblemGone();
    // After "Update map list" made the list: the maps it leaves out, in a box; none, no box.
    void SayWhatTheListLeavesOut();
    // The status line's count and state, and what became of the last update.
    void ShowStatus();
    // A warning (or with MB_ICONINFORMATION a notice) of the list over the dialog, during
    // which the hot key does not run the batch.
    void ShowListProblem(const std::string& text, UINT icon = MB_ICONEXCLAMATION);
    // A message in the chooser, added without clearing it, and the first entry selected.
    void ShowMessageEntry(const char* message);
    // The window menu's "New maps only": turns the mode on or off and checks the entry.
    void ToggleNewMapsOnly();
    // The window menu's pick filters: one turned on or off (IDM_DEFRAG_ONLY,
    // IDM_FOR_PHYSICS), or a style chosen (IDM_STYLE_ANY..IDM_STYLE_TRAINING); the
    // entries checked, the choice remembered, the count shown.
    void ChooseFilter(UINT command);
    // The filters' entries checked as the pick session has them.
    void CheckFilters();
    // A physics radio clicked: with New maps only, the count of that physics at once.
    void OnPhysicsClicked();
    // Part 1 of the status line as the pick session says it now, without a pick.
    void ShowCount();
    // The tooltip on the logo and the label (kMenuHint), over their places in the dialog.
    void AddMenuHint();
    // The window menu's "Choose the game...": the file chooser, starting in the game folder,
    // until the player chooses a program that can be the game (each other choice is said
    // in a box) or cancels. A good choice is what Start Map runs from then on, remembered
    // for the next start. True when the player chose one.
    bool ChooseGame();
    // The system's file chooser for the game's program, starting in `folder`; the path
    // chosen, empty when the player cancelled. Tests choose in its place.
    virtual std::string ShowGameChooser(const std::string& folder);
    // Part 0 of the status line: the game Start Map runs, when the player chose it.
    void ShowChosenGame(const std::string& program);
    // "Show the map": the window menu's entry turns it on or off; the pane follows the
    // chooser's selection (`isMap`: a map, not a message) and takes the worker's answers.
    void ToggleShowMap();
    void SetShowMap(bool on);
    void ShowSelectedMap(bool isMap = true);
    LRESULT OnMapShown(WPARAM serial, LPARAM);

    // "Load picks in the game" (in_game.cpp): the window menu's entry turns it on or off.
    void ToggleInGame();
    // Start Map's game, with a session of its own while the mode is on.
    void StartGame(std::vector<std::string> arguments);
    // The pick just made loads in the game, or the status line says why it did not.
    void SendPickToGame();
    // Loads `map` in the game of Kivo's that runs a map; false when there is none.
    bool LoadInGame(const CString& map);
    // Draws the map the in-game key loads next, never the one running.
    void DrawNextForGame();
    // The map drawn ahead with the physics and mode selected now.
    void RewriteNext();
    LRESULT OnGameEvent(WPARAM event, LPARAM);
    // Says `note` on the status line after the count; empty: says nothing more.
    void ShowGameNote(const std::string& note);
    // The radios as they are now, before any exchange.
    int CheckedPhysics() const;
    int CheckedMode() const;

    Options m_options;  // what Kivo was started with
    Launcher m_launcher;
    HICON m_hIcon;
    int m_nPhysics = 0;
    int m_nMode = 0;
    CString m_strMapName;
    CStatusBarCtrl m_wndStatusBar;
    CComboBox m_cbMapList;

    // The chooser's names, the list's state, New maps only and the draw.
    PickSession m_pick;
    // No pass starts while maplist.bat runs with its window up, nor behind a box that
    // says what became of the list: the hot key and posted commands still arrive then.
    bool m_batchWindowUp = false;
    bool m_listProblemShown = false;
    bool PassesHeld() const { return m_batchWindowUp || m_listProblemShown; }
    std::string m_status;  // what the pick session last said of the list
    std::string m_listNote;  // why the last update failed, on the status line after it
    std::string m_listProblemSaid;  // the last reason said, not said again

    HWND m_menuHint = nullptr;  // the tooltip control of AddMenuHint, until the window goes
    // "Load picks in the game", and the link made at the first start with it on.
    bool m_inGame = false;
    std::unique_ptr<GameLink> m_game;
    std::string m_gameNote;         // on the status line after the count
    std::string m_gameProblemSaid;  // a session that could not be made, said once

    // Held from the first pick until the window goes.
    std::optional<HotKey> m_hotKey;
    std::optional<PickListener> m_pickListener;

    // Made when "Show the map" is first turned on.
    std::unique_ptr<MapShowPane> m_showMap;

    DECLARE_MESSAGE_MAP()
};
