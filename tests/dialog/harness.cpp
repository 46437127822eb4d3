// Running the main dialog under test, with steps and message-box answers.
#include "tests/dialog/harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#ifndef _WIN32
#include <QApplication>
#endif

namespace {
// Runs the dialog from inside its own modal loop: Run starts a guard timer and calls DoModal,
// OnInitDialog posts the first step message, and OnNextStep runs one step per message until it
// ends the dialog. A step that opens a message box stays blocked in that box's loop, so the box is
// answered from a timer callback, by a MessageBoxWatcher made beforehand or, after a minute, by
// the guard. The callbacks share plain globals without locks because they run on the dialog's
// thread.
constexpr UINT WM_NEXT_STEP = WM_APP + 0x100;
// The timer callback gets no pointer of its own and finds the live watcher here, so only one
// watcher can be in use at a time.
MessageBoxWatcher* g_watcher = nullptr;
bool g_stepAgain = false;  // set by a WaitUntil step that is not done yet
}  // namespace

bool WaitDispatching(const std::function<bool()>& done, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
#ifdef _WIN32
        MSG msg;
        // A null window takes the thread's timer messages too, so watchers keep ticking during the
        // wait.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        Sleep(10);
#else
        QApplication::processEvents(QEventLoop::AllEvents, 10);
#endif
    }
    // Asked once more, so a condition that comes true just as the time runs out still counts.
    return done();
}

HWND FindMessageBox()
{
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM out) -> BOOL {
            CWnd* main = AfxGetMainWnd();
            // Message boxes and dialogs share the class "#32770", so the main dialog is told apart
            // by its handle alone.
            if (IsWindowVisible(hwnd) && ClassName(hwnd) == "#32770" && (main == nullptr || hwnd != main->m_hWnd)) {
                *reinterpret_cast<HWND*>(out) = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

namespace {

std::string IconName(HWND box)
{
    const struct {
        LPCSTR id;
        const char* name;
    } icons[] = {{IDI_HAND, "stop"}, {IDI_EXCLAMATION, "exclamation"}, {IDI_QUESTION, "question"},
                 {IDI_ASTERISK, "information"}};
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        // The static type is a number in the low style bits, not a flag, so it is masked out and
        // compared whole.
        if (ClassName(child) != "Static" || (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON)
            continue;
        const auto icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
        for (const auto& i : icons) {
            // System icons loaded with a null instance are shared, so the same icon gives the same
            // handle.
            if (icon == LoadIconA(nullptr, i.id))
                return i.name;
        }
    }
    return "";
}
}  // namespace

Options OptionsHere()
{
    Options options;
    options.gameFolder = std::filesystem::current_path();
    return options;
}

BEGIN_MESSAGE_MAP(TestKivoDlg, CKivoDlg)
    ON_MESSAGE(WM_NEXT_STEP, &TestKivoDlg::OnNextStep)
END_MESSAGE_MAP()

namespace {

// A box that no watcher answers would wait for a click for ever, and the whole run
// with it: after a minute it fails its test, says what it showed, and is answered.
constexpr UINT kUnansweredTick = 500;
// 120 ticks of 500 ms make the minute.
constexpr int kUnansweredTicks = 120;
int g_unansweredTicks = 0;

void CALLBACK AnswerUnexpectedBox(HWND, UINT, UINT_PTR, DWORD)
{
    HWND box = FindMessageBox();
    // The count restarts whenever no box is open or a watcher is in charge, so only an unbroken
    // minute counts.
    if (box == nullptr || g_watcher != nullptr) {
        g_unansweredTicks = 0;
        return;
    }
    if (++g_unansweredTicks < kUnansweredTicks)
        return;
    g_unansweredTicks = 0;
    ADD_FAILURE() << "a box that the test did not expect stayed open: \"" << WindowText(box) << "\": \""
                  << WindowText(GetDlgItem(box, 0xFFFF)) << "\"";
    // Posted, so this callback returns before the box closes.
    PostMessageA(box, WM_COMMAND, GetDlgItem(box, IDOK) != nullptr ? IDOK : IDCANCEL, 0);
}

}  // namespace

INT_PTR TestKivoDlg::Run(std::vector<Step> steps)
{
    m_steps = std::move(steps);
    m_next = 0;
    m_opened = false;
    CWinApp* app = AfxGetApp();
    // FindMessageBox leaves out the main window by this pointer; unset, it would take the dialog
    // itself for a box.
    app->m_pMainWnd = this;
    g_unansweredTicks = 0;
    const UINT_PTR guard = SetTimer(nullptr, 0, kUnansweredTick, &AnswerUnexpectedBox);
    const INT_PTR result = DoModal();
    KillTimer(nullptr, guard);
    app->m_pMainWnd = nullptr;
    // A dialog that never opened, or closed before its steps were done, checked
    // nothing: the test fails here rather than pass on checks that never ran.
    if (!m_opened)
        ADD_FAILURE() << "the dialog did not open (DoModal gave " << result << ")";
    else if (m_next < m_steps.size())
        ADD_FAILURE() << "the dialog closed after " << m_next << " of its " << m_steps.size() << " steps";
    return result;
}

Step WaitUntil(std::function<bool(HWND dialog)> done, std::string what)
{
    // The lambda cannot change its own captures, and std::function may copy it; the shared pointer
    // gives all copies one deadline that they can set.
    auto deadline = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
    return [done = std::move(done), what = std::move(what), deadline](HWND dialog) {
        const auto now = std::chrono::steady_clock::now();
        // The 30 seconds start when the step first runs, not when it is built.
        if (!*deadline)
            *deadline = now + std::chrono::seconds(30);
        if (done(dialog)) {
            deadline->reset();
        } else if (now > **deadline) {
            ADD_FAILURE() << "waited 30 seconds for " << what;
            deadline->reset();
        } else {
            g_stepAgain = true;
            Sleep(1);  // the others' threads run meanwhile
        }
    };
}

BOOL TestKivoDlg::OnInitDialog()
{
    const BOOL result = CKivoDlg::OnInitDialog();
    // Set after the base class has finished, so Run can tell a dialog that never got this far.
    m_opened = true;
    PostMessageA(m_hWnd, WM_NEXT_STEP, 0, 0);
    return result;
}

// With two steps, five messages are handled: two run steps, three are empty, and the fifth raises
// m_next to 5 and ends the dialog. m_next rises after a step returns, so a last step that closes
// the dialog still counts as done.
LRESULT TestKivoDlg::OnNextStep(WPARAM, LPARAM)
{
    // After the last step a few empty rounds let what the steps' messages posted
    // in turn be handled before the harness closes the dialog itself.
    constexpr size_t kSettleRounds = 3;
    g_stepAgain = false;
    if (m_next < m_steps.size())
        m_steps[m_next](m_hWnd);
    // m_next stays, so the same step runs again, behind the messages already queued.
    if (g_stepAgain)
        PostMessageA(m_hWnd, WM_NEXT_STEP, 0, 0);
    else if (++m_next < m_steps.size() + kSettleRounds)
        PostMessageA(m_hWnd, WM_NEXT_STEP, 0, 0);
    else
        EndDialog(IDABORT);
    return 0;
}

MessageBoxWatcher::MessageBoxWatcher(std::function<void()> whileOpen, int answer, std::function<bool(HWND)> ready)
    : m_timer(SetTimer(nullptr, 0, 20, &MessageBoxWatcher::OnTimer)),
      m_whileOpen(std::move(whileOpen)),
      m_answer(answer),
      m_ready(std::move(ready))
{
    // The callback runs only when this thread dispatches messages, so it cannot come between
    // SetTimer and this line.
    g_watcher = this;
}

MessageBoxWatcher::~MessageBoxWatcher()
{
    KillTimer(nullptr, m_timer);
    // A tick already queued can still arrive after KillTimer; OnTimer then finds null and returns.
    g_watcher = nullptr;
}

void CALLBACK MessageBoxWatcher::OnTimer(HWND, UINT, UINT_PTR, DWORD)
{
    HWND box = FindMessageBox();
    if (g_watcher == nullptr || box == nullptr || g_watcher->m_answered)
        return;
    SeenMessageBox& seen = g_watcher->m_seen;
    if (!seen.shown) {
        seen.shown = true;
        seen.caption = WindowText(box);
        seen.text = WindowText(GetDlgItem(box, 0xFFFF));
        seen.icon = IconName(box);
        GetWindowRect(box, &seen.rect);
        if (g_watcher->m_whileOpen) {
            g_watcher->m_whileOpen();
            return;
        }
    }
    // 1500 ticks of 20 ms are the 30 seconds; after them the box is answered even if `ready` still
    // says no.
    constexpr int kReadyTicks = 1500;
    if (g_watcher->m_ready && !g_watcher->m_ready(box) && ++g_watcher->m_ticksWaited < kReadyTicks)
        return;
    // A watcher answers one box; a second box needs a watcher of its own.
    g_watcher->m_answered = true;
    PostMessageA(box, WM_COMMAND, static_cast<WPARAM>(g_watcher->m_answer), 0);
}

// Sleeps without dispatching messages, unlike WaitDispatching.
bool LaunchThreadsEnded()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (AfxRunningThreads() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return AfxRunningThreads() == 0;
}

std::string WindowText(HWND hwnd)
{
    const auto length = static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
    // One more byte for the terminating null that WM_GETTEXT writes; the resize below cuts it off
    // again.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    SendMessageA(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
}

std::string BoxText(HWND box)
{
#ifdef _WIN32
    wchar_t text[4096] = {};
    GetWindowTextW(GetDlgItem(box, 0xFFFF), text, 4096);
    return Utf8Text(text);
#else
    return WindowText(GetDlgItem(box, 0xFFFF));
#endif
}

std::string ClassName(HWND hwnd)
{
    char name[64] = {};
    GetClassNameA(hwnd, name, sizeof name);
    return name;
}

bool IsChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

HWND FindStatusBar(HWND dialog) { return FindWindowExA(dialog, nullptr, STATUSCLASSNAMEA, nullptr); }

std::string StatusText(HWND dialog, int part)
{
    HWND bar = FindStatusBar(dialog);
    // The low word is the length; the high word tells how the part is drawn.
    const auto length = LOWORD(SendMessageA(bar, SB_GETTEXTLENGTHA, part, 0));
    std::string text(length + 1u, '\0');
    SendMessageA(bar, SB_GETTEXTA, part, reinterpret_cast<LPARAM>(text.data()));
    text.resize(length);
    return text;
}

void Click(HWND dialog, int id)
{
    // Sent, so the handler has finished when Click returns.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void PressKey(HWND target, WPARAM key)
{
    // Posted, so the dialog's own loop sees the key, after the current step has returned; check
    // its effect in a later step.
    PostMessageA(target, WM_KEYDOWN, key, 1);
    PostMessageA(target, WM_KEYUP, key, 0xC0000001);
}
