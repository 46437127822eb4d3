// Drives Kivo's dialogs through the Win32 API from inside their own modal loop.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/kivo_dlg.h"

using Step = std::function<void(HWND dialog)>;

// What Kivo started in the working directory has: its game folder, nothing else asked for.
Options OptionsHere();

// CKivoDlg with its members in reach, run step by step: each step runs as a
// message of its own, so what earlier steps posted has been handled by then.
class TestKivoDlg : public CKivoDlg {
public:
    explicit TestKivoDlg(Options options = OptionsHere(), PickReadAhead ahead = {})
        : CKivoDlg(std::move(options), std::move(ahead))
    {
    }
    // What the dialog starts with, as the command line would have given it.
    void SetOptions(const Options& options)
    {
        m_options = options;
        m_pick = PickSession(options);
    }

    using CKivoDlg::m_cbMapList;
    using CKivoDlg::m_menuHint;
    using CKivoDlg::m_nMode;
    using CKivoDlg::m_nPhysics;
    using CKivoDlg::m_options;
    using CKivoDlg::m_strMapName;
    using CKivoDlg::m_wndStatusBar;

    // Runs the dialog modally with these steps; gives DoModal's result, IDABORT
    // when the steps left it open and the harness closed it. The test fails when
    // the dialog did not open or closed before every step ran.
    INT_PTR Run(std::vector<Step> steps);

protected:
    BOOL OnInitDialog() override;
    LRESULT OnNextStep(WPARAM, LPARAM);

    std::vector<Step> m_steps;
    size_t m_next = 0;
    bool m_opened = false;

    DECLARE_MESSAGE_MAP()
};

// A step that comes again, the dialog's messages handled in between, until `done` says
// so: what a thread of the dialog's answers after a while. After 30 seconds the test
// fails, saying `what`, and the steps go on.
Step WaitUntil(std::function<bool(HWND dialog)> done, std::string what);

// What a message box or dialog showed before it was answered with OK.
struct SeenMessageBox {
    bool shown = false;
    std::string caption;
    std::string text;
    std::string icon;  // "stop", "exclamation", "question", "information" or ""
    RECT rect{};
};

// Answers the next message box or dialog that this thread opens over the main
// dialog with OK (or `answer`), and records it. `whileOpen` runs once it is open, and the
// answer waits for the next tick, so that what it posted arrives meanwhile. With
// `ready`, the answer also waits until `ready` says so, for 30 seconds at most.
class MessageBoxWatcher {
public:
    explicit MessageBoxWatcher(std::function<void()> whileOpen = nullptr, int answer = IDOK,
                               std::function<bool(HWND box)> ready = nullptr);
    ~MessageBoxWatcher();
    MessageBoxWatcher(const MessageBoxWatcher&) = delete;
    MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;
    const SeenMessageBox& seen() const { return m_seen; }

private:
    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD);
    UINT_PTR m_timer;
    SeenMessageBox m_seen;
    std::function<void()> m_whileOpen;
    int m_answer;
    std::function<bool(HWND)> m_ready;
    int m_ticksWaited = 0;
    bool m_answered = false;
};

// The visible message box or dialog that this thread opened over the main dialog.
HWND FindMessageBox();

// Waits (twenty seconds at most) until every launch thread has ended, with what it started.
bool LaunchThreadsEnded();
// Until `done`, for at most `seconds`, with the window messages dispatched meanwhile
// (what threads post, such as the game link's news); whether it came.
bool WaitDispatching(const std::function<bool()>& done, int seconds = 10);

// A click on a control as the dialog hears of it, and a key pressed on a control.
void Click(HWND dialog, int id);
void PressKey(HWND target, WPARAM key);

// Reading helpers.
std::string WindowText(HWND hwnd);
// A message box's text as Kivo wrote it (UTF-8). On Windows read wide: the ANSI
// read gives "?" for what the code page lacks, as the ANSI box would have shown.
std::string BoxText(HWND box);
std::string ClassName(HWND hwnd);
bool IsChecked(HWND dialog, int id);
std::string StatusText(HWND dialog, int part);
HWND FindStatusBar(HWND dialog);
