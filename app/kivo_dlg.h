// The main dialog: the chooser, physics and mode, Generate and Start Map.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/options.h"
#include "framework/afxwin.h"
#include "launch/launcher.h"
#include "maplist/new_maps.h"
#include "res/resource.h"

// Id of the Ctrl+Alt+S registration.
constexpr int HOTKEY_GENERATE = 100;

// What the Help button shows.
extern const char kHelpText[];

// Posted by a launch thread that could not start the game: the dialog shows why.
constexpr UINT WM_LAUNCH_FAILED = WM_APP + 1;

// The hot-key label's text for what became of Ctrl+Alt+S: `key` is the key the desktop
// gave in its place (as it writes it, "Ctrl+Alt+D"), or null for Ctrl+Alt+S itself.
std::string HotKeyLabel(HotKeyState state, const char* key);

// With --new-maps-only: starts reading the demos in the game folders (the options'
// folder's), so that they are read by the time the first pick needs them.
void StartReadingFinishedRuns(const Options& options);

// Starts reading the map list of the working folder, making its names and sorting them,
// so that the first pick finds them made if the list is still the same then.
void StartReadingMapList();
// Waits until the list read ahead is read, for a caller that then changes it.
void WaitForMapListReadAhead();

// Where a minimized window draws its icon: centred, the halves rounded toward zero.
POINT IconOrigin(const RECT& client, int iconWidth, int iconHeight);

class CKivoDlg : public CDialog {
public:
    explicit CKivoDlg(Options options = {});
    ~CKivoDlg() override = default;

    enum { IDD = IDD_KIVO_DIALOG };

    // The Generate pass: fills the chooser from the map list, shows the count,
    // picks one entry at random, selects it and copies it to the clipboard.
    void GenerateMap();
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
    LRESULT OnLaunchFailed(WPARAM, LPARAM);
    LRESULT OnHotKeyState(WPARAM state, LPARAM key);
    void OnHelpButton();
    // The window menu's "Update map list": makes the list again, one made or edited by
    // hand kept first as maplistdf.txt.bak, and runs the Generate pass on it.
    void UpdateMapList();

    // One pass, which may run maplist.bat that many more times when the list is missing.
    void GenerateMapPass(int batchRunsLeft);
    // Runs `script` (maplist.bat) and waits for it to end; after a second it shows a
    // window with its progress, in which the player may cancel it. False when they
    // did; `errors` gets what it wrote on its standard error.
    bool RunMapListBatch(const std::string& script, std::string& errors);
    // Before a pass reads the list: a list kivo-maplist made that the installed maps
    // have left behind is made again, when the pass may still run the batch, and the
    // pass is run anew on it; true then. Notes whether the list in use is out of date.
    bool FollowInstalledMaps(int batchRunsLeft);
    // Tells the player in a message box why maplist.bat made no list (or, with
    // `outcome`, what else it did not do): the last line of its standard error.
    void SayWhyNoMapList(const std::string& errors, const char* outcome = "made no map list");
    // A warning over the dialog, during which the hot key does not run the batch.
    void ShowListProblem(const std::string& text);
    // A message in the chooser, added without clearing it, and the first entry selected.
    void ShowMessageEntry(const char* message);
    // In "New maps only": the chooser position of this pass's pick, or -1 for the
    // normal pick (every map finished); `status` gets what part 1 of the status line adds.
    int PickNewMap(std::string& status);
    // The window menu's "New maps only": turns the mode on or off and checks the entry.
    void ToggleNewMapsOnly();

    Options m_options;  // what Kivo was started with
    Launcher m_launcher;
    HICON m_hIcon;
    int m_nPhysics = 0;
    int m_nMode = 0;
    CString m_strMapName;
    CStatusBarCtrl m_wndStatusBar;
    CComboBox m_cbMapList;

    // The map list the chooser was last filled from (its bytes' size and hash), while it holds exactly its names.
    struct ChooserList {
        size_t size;
        size_t hash;
        int count;
    };
    std::unique_ptr<ChooserList> m_chooserList;
    bool m_makingList = false;  // maplist.bat runs with its window up, or its failure is shown
    bool m_listOutOfDate = false;  // the list in use is behind the installed maps

    // "New maps only", for as long as Kivo runs.
    bool m_newMapsOnly = false;
    unsigned m_chooserFills = 0;  // how often the chooser was filled anew
    unsigned m_newMapsFill = 0;   // the fill whose names m_newMapsDraw holds
    std::vector<std::filesystem::path> m_gameFolders;  // where the demos are, found at the first pick
    FinishedMaps m_finishedMaps;
    NewMapsDraw m_newMapsDraw;

    DECLARE_MESSAGE_MAP()
};
