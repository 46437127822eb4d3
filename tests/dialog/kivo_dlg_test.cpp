// Tests of the main dialog as it opens: its controls, place, focus and texts.
#include <gtest/gtest.h>

#include <new>

#include "tests/dialog/harness.h"
#include "tests/main_template.h"
#ifndef _WIN32
#include <QAbstractItemView>
#include <QComboBox>
#include <QImage>

#include <cstring>
#include <string>

#include "platform/qt/icons.h"
#include "platform/qt/window.h"
#include "tests/dialog/game_folder.h"
#endif

namespace {

// Opens the main dialog and checks its layout, data exchange, window menu, tooltip, hot key,
// keyboard handling and error reports through window messages. The checks are steps handed to Run
// and work inside the modal loop; the effect of a posted key shows in a later step or in Run's
// result. Where a box is expected, a MessageBoxWatcher is made before the call that raises it. Two
// subclasses add button handlers to raise exceptions or count clicks. Rectangles are compared in
// the dialog's client coordinates, which this helper gives.
RECT ClientRectOf(HWND dialog, HWND control)
{
    RECT r{};
    GetWindowRect(control, &r);
    // From a null window means from screen coordinates; the RECT is passed as its two corner
    // points.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

TEST(MainDialog, ShowsEveryTemplateControlWhereTheTemplatePutsIt)
{
    TestKivoDlg dlg;
    dlg.Run({[](HWND dialog) {
        EXPECT_EQ(WindowText(dialog), "Kivo 1.0");
        // The child windows and the template table are walked side by side, so this checks the
        // order of the controls as well, and with it the Tab order.
        HWND child = GetWindow(dialog, GW_CHILD);
        for (const TemplateControl& c : kMainTemplate) {
            // The status bar is a child window with no row in the table, so it is passed over
            // wherever it stands.
            while (child != nullptr && child == FindStatusBar(dialog))
                child = GetWindow(child, GW_HWNDNEXT);
            // A failed ASSERT leaves only this step; the harness still closes the dialog
            // afterwards.
            ASSERT_NE(child, nullptr);
            SCOPED_TRACE(testing::Message() << "control " << (&c - kMainTemplate));
            EXPECT_EQ(GetDlgCtrlID(child), c.id);
            EXPECT_EQ(ClassName(child), c.cls);
            // A null text in the table means that the text is not compared, as for the logo.
            if (c.text != nullptr) {
                EXPECT_EQ(WindowText(child), c.text);
            }
            EXPECT_EQ(IsWindowVisible(child) != FALSE, c.visible);
            EXPECT_EQ(IsWindowEnabled(child) != FALSE, c.enabled);

            // Each of x, y, width and height is scaled on its own, as the dialog manager does.
            RECT expected = {c.x, c.y, c.cx, c.cy};
            // MapDialogRect turns dialog units into pixels. The RECT was filled with a width and a
            // height in place of its right and bottom edges, so expected.right and expected.bottom
            // are sizes here.
            MapDialogRect(dialog, &expected);
            const RECT actual = ClientRectOf(dialog, child);
            EXPECT_EQ(actual.left, expected.left);
            EXPECT_EQ(actual.top, expected.top);
            if (std::string(c.cls) == "Static" && c.text == nullptr) {
                // The logo takes its bitmap's own size.
                EXPECT_EQ(actual.right - actual.left, 153);
                EXPECT_EQ(actual.bottom - actual.top, 112);
            } else {
                EXPECT_EQ(actual.right - actual.left, expected.right);
                if (std::string(c.cls) != "ComboBox") {  // the closed chooser has a height of its own
                    EXPECT_EQ(actual.bottom - actual.top, expected.bottom);
                }
            }
            child = GetWindow(child, GW_HWNDNEXT);
        }
    }});
}

TEST(MainDialog, FirstShownCentredWithDefaultsStatusLineAndFocus)
{
    TestKivoDlg dlg;
    dlg.Run({[](HWND dialog) {
        EXPECT_TRUE(IsChecked(dialog, IDC_PHYSICS_VQ3));
        EXPECT_FALSE(IsChecked(dialog, IDC_PHYSICS_CPM));
        EXPECT_TRUE(IsChecked(dialog, IDC_MODE_DEFRAG));
        EXPECT_FALSE(IsChecked(dialog, IDC_MODE_FREESTYLE));
        EXPECT_FALSE(IsChecked(dialog, IDC_MODE_FASTCAPS));
        // GetFocus sees only the calling thread's windows, which is enough as the step runs on the
        // dialog's thread.
        EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_START_MAP));
        // With the default look too, as after a Tab: Enter clicks it.
        EXPECT_TRUE(SendMessageA(GetDlgItem(dialog, IDC_START_MAP), WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON);

        ASSERT_NE(FindStatusBar(dialog), nullptr);
        // With no array to fill, SB_GETPARTS just returns the number of parts.
        EXPECT_EQ(SendMessageA(FindStatusBar(dialog), SB_GETPARTS, 0, 0), 2);
        EXPECT_EQ(StatusText(dialog, 0), "Kivo");
        EXPECT_EQ(StatusText(dialog, 1), "");
        RECT client{};
        GetClientRect(dialog, &client);
        const RECT bar = ClientRectOf(dialog, FindStatusBar(dialog));
        EXPECT_EQ(bar.bottom, client.bottom);
        EXPECT_EQ(bar.left, client.left);
        EXPECT_EQ(bar.right, client.right);

        RECT work{};
        RECT window{};
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        GetWindowRect(dialog, &window);
        // The sum of two opposite edges is twice the centre, so a difference of 1 is half a pixel,
        // from an odd remainder. A window 301 wide in a work area from 0 to 1000 has 699 left over
        // and starts at 349: 349 + 650 is 999 against 1000.
        EXPECT_NEAR(window.left + window.right, work.left + work.right, 1);
        EXPECT_NEAR(window.top + window.bottom, work.top + work.bottom, 1);
    }});
}

TEST(MainDialog, WritingExchangeChecksTheRadioOfEachValue)
{
    // Each value is the place of a radio button in its group, counted from 0: {0, 2} checks VQ3
    // and Fastcaps. Values outside the group, such as -1 or the 5 in the last row, leave the whole
    // group unchecked.
    struct {
        int physics, mode;
        bool vq3, cpm, defrag, freestyle, fastcaps;
    } cases[] = {
        {0, 0, true, false, true, false, false},   {1, 1, false, true, false, true, false},
        {0, 2, true, false, false, false, true},   {-1, -1, false, false, false, false, false},
        {2, 5, false, false, false, false, false},
    };
    // One dialog goes through all the rows, so each write must also clear what the row before had
    // checked.
    TestKivoDlg dlg;
    dlg.Run({[&](HWND dialog) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.physics << "," << c.mode);
            dlg.m_nPhysics = c.physics;
            dlg.m_nMode = c.mode;
            // FALSE writes the members to the controls. Values out of range pass here without a
            // message; only reading refuses them.
            EXPECT_TRUE(dlg.UpdateData(FALSE));
            EXPECT_EQ(IsChecked(dialog, IDC_PHYSICS_VQ3), c.vq3);
            EXPECT_EQ(IsChecked(dialog, IDC_PHYSICS_CPM), c.cpm);
            EXPECT_EQ(IsChecked(dialog, IDC_MODE_DEFRAG), c.defrag);
            EXPECT_EQ(IsChecked(dialog, IDC_MODE_FREESTYLE), c.freestyle);
            EXPECT_EQ(IsChecked(dialog, IDC_MODE_FASTCAPS), c.fastcaps);
            // A radio button is a tab stop while it is checked, so Tab reaches each group's choice.
            for (int id : {IDC_PHYSICS_VQ3, IDC_PHYSICS_CPM, IDC_MODE_DEFRAG, IDC_MODE_FREESTYLE, IDC_MODE_FASTCAPS})
                EXPECT_EQ((GetWindowLongA(GetDlgItem(dialog, id), GWL_STYLE) & WS_TABSTOP) != 0, IsChecked(dialog, id)) << id;
        }
    }});
}

TEST(MainDialog, ReadingExchangeTakesTheLastCheckedRadioOfEachGroup)
{
    struct {
        bool vq3, cpm, defrag, freestyle, fastcaps;
        int physics, mode;
    } cases[] = {
        {false, true, false, true, false, 1, 1},
        {true, true, true, false, true, 1, 2},  // two checked: the later one wins
        {true, false, false, false, true, 0, 2},
    };
    TestKivoDlg dlg;
    dlg.Run({[&](HWND dialog) {
        for (const auto& c : cases) {
            // CheckDlgButton sets one button and leaves the others of its group alone, which is
            // how two can be checked at once. All five are set for each row, so nothing is left
            // over from the last one.
            CheckDlgButton(dialog, IDC_PHYSICS_VQ3, c.vq3);
            CheckDlgButton(dialog, IDC_PHYSICS_CPM, c.cpm);
            CheckDlgButton(dialog, IDC_MODE_DEFRAG, c.defrag);
            CheckDlgButton(dialog, IDC_MODE_FREESTYLE, c.freestyle);
            CheckDlgButton(dialog, IDC_MODE_FASTCAPS, c.fastcaps);
            SetDlgItemTextA(dialog, IDC_MAP_NAME, "run01");
            // TRUE reads the controls into the members. In the second row both physics buttons are
            // checked and the later gives 1; Defrag and Fastcaps are checked and the later gives
            // 2.
            EXPECT_TRUE(dlg.UpdateData(TRUE));
            EXPECT_EQ(dlg.m_nPhysics, c.physics);
            EXPECT_EQ(dlg.m_nMode, c.mode);
            EXPECT_STREQ(dlg.m_strMapName, "run01");
        }
    }});
}

TEST(MainDialog, ModeOutOfRangeShowsTheRangeMessageAndStopsTheExchange)
{
    TestKivoDlg dlg;
    dlg.Run({[&](HWND dialog) {
        dlg.m_nPhysics = 1;
        dlg.m_nMode = 7;
        dlg.m_strMapName = "kept";
        // With mode 7 no mode button is checked, while physics 1 checks CPM; the reading below
        // starts from that state.
        EXPECT_TRUE(dlg.UpdateData(FALSE));  // writing passes without a message
        SetDlgItemTextA(dialog, IDC_MAP_NAME, "typed");
        // The member now differs from the button, so finding 1 again after the exchange proves
        // that it was read.
        dlg.m_nPhysics = 0;

        // Must exist before the exchange: UpdateData does not return until its message box has
        // been answered.
        MessageBoxWatcher watcher;
        // Physics is read first and gives 1, then the mode finds no checked button and gives -1,
        // which is outside 0 to 2. The message comes up, the exchange stops there and the map name
        // is never reached.
        EXPECT_FALSE(dlg.UpdateData(TRUE));
        EXPECT_TRUE(watcher.seen().shown);
        EXPECT_EQ(watcher.seen().text, "Please enter an integer between 0 and 2.");
        EXPECT_EQ(watcher.seen().caption, AfxGetApp()->m_strAppName.GetString());
        EXPECT_EQ(watcher.seen().icon, "exclamation");
        // After the message the focus is on the first button of the group that failed.
        EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_MODE_DEFRAG));
        EXPECT_EQ(dlg.m_nPhysics, 1);  // read before the check
        EXPECT_EQ(dlg.m_nMode, -1);
        EXPECT_STREQ(dlg.m_strMapName, "kept");  // not read after it
    }});
}

// "Choose the game..." follows "Update map list"; the pick filters stand between them and
// "New maps only": two entries, then the styles, any style checked. "Load picks in the game"
// and "Show the map" come first.
TEST(MainDialog, WindowMenuEndsWithLoadPicksShowTheMapAboutUpdateMapListChooseTheGameTheFiltersAndNewMapsOnlyEachGroupAfterASeparator)
{
    TestKivoDlg dlg;
    dlg.Run({[](HWND dialog) {
        // FALSE gives the window's own copy of the system menu, the one Kivo's entries were added
        // to.
        HMENU menu = GetSystemMenu(dialog, FALSE);
        const int count = GetMenuItemCount(menu);
        // Thirteen entries and the seven separators before their groups make the 20 lines checked
        // below.
        ASSERT_GE(count, 20);
        // Places are counted from the end, so the test does not depend on how many entries the
        // system puts first. In a menu of 27 lines "About Kivo" is at 27 - 15 = 12 and its
        // separator at 11. An entry added to or removed from the menu shifts every fromEnd above
        // it, and the 20 as well.
        const struct {
            int fromEnd;
            const char* text;
            UINT id;
            bool separated;  // a separator before it
            bool checked;
        } entries[] = {{19, "&Load picks in the game", IDM_IN_GAME, true, false},
                       {17, "&Show the map", IDM_SHOW_MAP, true, false},
                       {15, "&About Kivo...", IDM_ABOUTBOX, true, false},
                       {13, "Update map list", IDM_UPDATE_MAP_LIST, true, false},
                       {12, "Choose the game...", IDM_CHOOSE_GAME, false, false},
                       {10, "&Defrag maps only", IDM_DEFRAG_ONLY, true, false},
                       {9, "Maps for this &physics", IDM_FOR_PHYSICS, false, false},
                       {7, "Any style", IDM_STYLE_ANY, true, true},
                       {6, "Run maps", IDM_STYLE_RUN, false, false},
                       {5, "Accuracy maps", IDM_STYLE_ACCURACY, false, false},
                       {4, "Level maps", IDM_STYLE_LEVEL, false, false},
                       {3, "Training maps", IDM_STYLE_TRAINING, false, false},
                       {1, "&New maps only", IDM_NEWMAPSONLY, true, false}};
        for (const auto& entry : entries) {
            char text[64] = {};
            GetMenuStringA(menu, count - entry.fromEnd, text, sizeof text, MF_BYPOSITION);
            EXPECT_STREQ(text, entry.text);
            EXPECT_EQ(GetMenuItemID(menu, count - entry.fromEnd), entry.id);
            // The line just before the entry: a separator where a group begins, an ordinary entry
            // otherwise.
            EXPECT_EQ((GetMenuState(menu, count - entry.fromEnd - 1, MF_BYPOSITION) & MF_SEPARATOR) != 0,
                      entry.separated)
                << entry.text;
            // Off by default, but for "Any style".
            EXPECT_EQ((GetMenuState(menu, count - entry.fromEnd, MF_BYPOSITION) & MF_CHECKED) != 0, entry.checked)
                << entry.text;
        }
        // Nothing else was added to the system's own entries.
        GetSystemMenu(dialog, TRUE);
        // The call with TRUE put the system's default menu back, so `menu` must not be used any
        // more. The fresh copy is shorter by exactly what Kivo had added.
        EXPECT_EQ(GetMenuItemCount(GetSystemMenu(dialog, FALSE)), count - 20);
    }});
}

// The logo and the label under it say, in a tooltip, where the window menu's entries are:
// one tool over each, on the dialog itself (static controls let the mouse through to it).
TEST(MainDialog, TheLogoAndTheLabelHintAtTheWindowMenu)
{
    TestKivoDlg dlg;
    dlg.Run({[&dlg](HWND dialog) {
        ASSERT_NE(dlg.m_menuHint, nullptr);
        // The tooltip is a window owned by the dialog rather than a child of it, so the walk below
        // must not meet it.
        EXPECT_EQ(GetWindow(dlg.m_menuHint, GW_OWNER), dialog);
        HWND logo = nullptr;
        for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
            // The logo is recognised by its bitmap style. The loop does not stop there, since
            // every child is also compared with the tooltip.
            if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP)
                logo = child;
            EXPECT_NE(child, dlg.m_menuHint) << "the tooltip is no control of the dialog";
        }
        ASSERT_NE(logo, nullptr);
        ASSERT_EQ(SendMessageA(dlg.m_menuHint, TTM_GETTOOLCOUNT, 0, 0), 2);
        // In the order of the tools' indexes: the logo is tool 0 and the label tool 1.
        HWND shown[] = {logo, GetDlgItem(dialog, IDC_HOTKEY_LABEL)};
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            char text[512] = {};
            TOOLINFOA tool{};
            tool.cbSize = sizeof tool;
            // TTM_ENUMTOOLSA copies the tool's text into this buffer, so it must be set before the
            // message is sent.
            tool.lpszText = text;
            ASSERT_TRUE(SendMessageA(dlg.m_menuHint, TTM_ENUMTOOLSA, i, reinterpret_cast<LPARAM>(&tool)));
            EXPECT_EQ(tool.hwnd, dialog);
            RECT place{};
            GetWindowRect(shown[i], &place);
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&place), 2);
            EXPECT_EQ(tool.rect.left, place.left);
            EXPECT_EQ(tool.rect.top, place.top);
            EXPECT_EQ(tool.rect.right, place.right);
            EXPECT_EQ(tool.rect.bottom, place.bottom);
            // Rules out two empty rectangles that would agree without covering anything.
            EXPECT_GT(place.right - place.left, 0);
            EXPECT_STREQ(text, kMenuHint);
        }
        const std::string hint = kMenuHint;
        for (const char* says : {"Update map list", "New maps only", "and more"})
            EXPECT_NE(hint.find(says), std::string::npos) << says;
#ifdef _WIN32
        EXPECT_NE(hint.find("title bar"), std::string::npos) << "where Windows opens the window menu";
#else
        EXPECT_NE(hint.find("right-click the window"), std::string::npos) << "where Kivo opens it on Linux";
#endif
    }});
}

// A hot key belongs to one holder in the whole system, so a second registration tells whether the
// dialog has it: refused while the dialog is open, granted once it has closed.
TEST(MainDialog, RegistersCtrlAltSForItsWindow)
{
    TestKivoDlg dlg;
    dlg.Run({[](HWND) {
        // Held by the dialog, so nobody else can have it now.
        EXPECT_FALSE(HotKey(nullptr, 1, MOD_CONTROL | MOD_ALT, 'S').InForce());
    }});
    ASSERT_TRUE(HotKey(nullptr, 1, MOD_CONTROL | MOD_ALT, 'S').InForce());  // lapsed with the window
}

TEST(MainDialog, HotKeyLabelSaysWhatBecameOfTheKey)
{
    // Another program (or another Kivo) holds Ctrl+Alt+S before the dialog opens.
    const HotKey elsewhere(nullptr, 1, MOD_CONTROL | MOD_ALT, 'S');
    // The key must be held before the dialog opens and until Run returns; otherwise the dialog
    // would get it and the first label would differ.
    ASSERT_TRUE(elsewhere.InForce());
    TestKivoDlg dlg;
    dlg.Run({[](HWND dialog) {
        HWND label = GetDlgItem(dialog, IDC_HOTKEY_LABEL);
        EXPECT_EQ(WindowText(label), "CTRL+ALT+S is taken;\nGenerate Map\nstill picks");
        // What a desktop that decides later reports, in turn, and the label each gives.
        const struct {
            HotKeyState state;
            const char* key;
            const char* label;
        } cases[] = {
            {HOTKEY_IN_FORCE, nullptr, "Press CTRL+ALT+S\nto generate map"},
            {HOTKEY_IN_FORCE, "Ctrl+Alt+D", "Press CTRL+ALT+D\nto generate map"},
            {HOTKEY_NO_KEY, nullptr, "No hot key yet: set\none in the desktop's\nshortcut settings"},
            {HOTKEY_IN_FORCE, "", "Press CTRL+ALT+S\nto generate map"},
            {HOTKEY_TAKEN, nullptr, "CTRL+ALT+S is taken;\nGenerate Map\nstill picks"},
        };
        for (const auto& c : cases) {
            // Sent rather than posted, so the label has changed when the call returns and the
            // key's text is still there while it is handled.
            SendMessageA(dialog, WM_HOTKEY_STATE, c.state, reinterpret_cast<LPARAM>(c.key));
            EXPECT_EQ(WindowText(label), c.label) << c.state << " " << (c.key ? c.key : "(the key asked)");
        }
    }});
}

// A dialog whose buttons raise the errors that the framework reports, and count clicks.
class ErrorDlg : public TestKivoDlg {
public:
    // Ends at 1 only if the dialog still takes a click after both errors and OnInvalidArgument
    // never ran past its throwing call.
    int helpClicks = 0;

protected:
    void OnInvalidArgument()
    {
        CString text;
        // There is no entry -1, so this throws the framework's invalid argument exception. Were it
        // to return, the next line would leave the count at -99 after the help click, and the test
        // would fail.
        m_cbMapList.GetLBText(-1, text);
        helpClicks = -100;  // never reached
    }
    // A C++ library exception rather than one of the framework's own: the dialog must survive both
    // kinds.
    void OnOutOfMemory() { throw std::bad_alloc(); }
    void OnHelpClicked() { ++helpClicks; }
    DECLARE_MESSAGE_MAP()
};
// The map of the derived class is searched before its base's, so these handlers take the place of
// the dialog's own for Start Map and Generate Map.
BEGIN_MESSAGE_MAP(ErrorDlg, TestKivoDlg)
    ON_BN_CLICKED(IDC_START_MAP, &ErrorDlg::OnInvalidArgument)
    ON_BN_CLICKED(IDC_GENERATE_MAP, &ErrorDlg::OnOutOfMemory)
    ON_BN_CLICKED(IDC_HELP_BUTTON, &ErrorDlg::OnHelpClicked)
END_MESSAGE_MAP()

TEST(MainDialog, ErrorsEscapingAHandlerAreReportedAndTheDialogGoesOn)
{
    // The system words this message in its own language, so the expected text is asked of it
    // rather than written here.
    char system[256] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, 0x80070057, 0, system,
                   sizeof system, nullptr);
    std::string invalidArgText = system;
    // System messages end in a line break, which the box's text is expected to lack. The cast is
    // needed because isspace is undefined for negative char values.
    while (!invalidArgText.empty() && std::isspace(static_cast<unsigned char>(invalidArgText.back())))
        invalidArgText.pop_back();
    // Where the system has no text for the code, the framework's general message is expected
    // instead.
    if (invalidArgText.empty())
        invalidArgText = "Internal application error.";

    const struct {
        int button;
        std::string text;
        const char* icon;
    } cases[] = {{IDC_START_MAP, invalidArgText, "stop"}, {IDC_GENERATE_MAP, "Out of memory.", "exclamation"}};

    ErrorDlg dlg;
    const INT_PTR result = dlg.Run({[&](HWND dialog) {
        for (const auto& c : cases) {
            // Made anew in each pass, because a watcher answers and records a single box.
            MessageBoxWatcher watcher;
            // The click is sent, and the handler's exception must be caught on the dialog's side
            // of the call: the step goes on below once the box has been answered.
            Click(dialog, c.button);
            EXPECT_TRUE(watcher.seen().shown);
            EXPECT_EQ(watcher.seen().text, c.text);
            EXPECT_EQ(watcher.seen().caption, AfxGetApp()->m_strAppName.GetString());
            EXPECT_EQ(watcher.seen().icon, c.icon);
        }
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_HELP_BUTTON, BN_CLICKED), 0);
        EXPECT_EQ(dlg.helpClicks, 1);
    }});
    EXPECT_EQ(result, IDABORT);  // still open until the harness closed it
}

// Counts clicks on "About" so that Enter on a focused push button can be seen.
class ClickDlg : public TestKivoDlg {
public:
    // Counts in place of the dialog's own "About" handler, which the map below hides.
    int aboutClicks = 0;

protected:
    void OnAboutClicked() { ++aboutClicks; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ClickDlg, TestKivoDlg)
    ON_BN_CLICKED(IDC_ABOUT, &ClickDlg::OnAboutClicked)
END_MESSAGE_MAP()

void FocusControl(HWND dialog, int id)
{
    // Moves the focus the way the dialog manager does, which also updates the default button;
    // SetFocus alone would leave that as it was. TRUE says that the first parameter is a window
    // handle.
    SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, id)), TRUE);
}

// Two steps are needed because the keys are posted: the second step sees the click that the first
// one's Enter caused.
TEST(MainDialog, EnterClicksAFocusedPushButtonAndOtherwiseGivesOK)
{
    ClickDlg dlg;
    const INT_PTR result = dlg.Run({
        [](HWND dialog) {
            FocusControl(dialog, IDC_ABOUT);
            PressKey(GetDlgItem(dialog, IDC_ABOUT), VK_RETURN);
        },
        [&](HWND dialog) {
            EXPECT_EQ(dlg.aboutClicks, 1);
            EXPECT_TRUE(IsWindowVisible(dialog));
            FocusControl(dialog, IDC_MAP_LIST);
            // On the chooser, which is no push button, Enter means OK. The dialog closes during
            // the empty rounds after this last step; had it stayed open, the harness would have
            // ended it with IDABORT.
            PressKey(GetDlgItem(dialog, IDC_MAP_LIST), VK_RETURN);
        },
    });
    EXPECT_EQ(result, IDOK);
}

TEST(MainDialog, EscapeAndTheCloseBoxGiveCancel)
{
    // Each way closes its dialog, so each needs a new one: 0 is Escape on a focused control, 1 the
    // close command of the window menu.
    for (int way = 0; way < 2; ++way) {
        TestKivoDlg dlg;
        const INT_PTR result = dlg.Run({
            [way](HWND dialog) {
                if (way == 0)
                    PressKey(GetDlgItem(dialog, IDC_START_MAP), VK_ESCAPE);
                else
                    PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
            },
        });
        EXPECT_EQ(result, IDCANCEL) << way;
    }
}

// OK is pressed twice in one step: first with no mode checked, when the reading fails and the
// dialog stays, then with a valid choice, when it closes.
TEST(MainDialog, OKClosesOnlyWhenTheReadingExchangeSucceeds)
{
    TestKivoDlg dlg;
    const INT_PTR result = dlg.Run({
        [&](HWND dialog) {
            // Writing -1 unchecks every mode button, so the next reading finds -1, outside 0 to 2.
            dlg.m_nMode = -1;
            dlg.UpdateData(FALSE);
            // Answers the range message of the first OK; without it the step would hang in that
            // box until the guard came.
            MessageBoxWatcher watcher;
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            EXPECT_TRUE(watcher.seen().shown);
            EXPECT_TRUE(IsWindowVisible(dialog));
            // The second button of the group gives mode 1, which puts the reading back in range.
            CheckDlgButton(dialog, IDC_MODE_FREESTYLE, BST_CHECKED);
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        },
    });
    EXPECT_EQ(result, IDOK);
    // The members outlive the window, so what OK read can still be seen after Run.
    EXPECT_EQ(dlg.m_nMode, 1);
}

TEST(MinimizedIcon, IsCentredWithHalvesRoundedTowardZero)
{
    // The values follow (width - 32 + 1) / 2 with the fraction dropped: 33 gives 2 / 2 = 1, 32
    // gives 1 / 2 = 0, 100 gives 69 / 2 = 34. For 0 it is -31 / 2 = -15, where rounding down would
    // give -16.
    const struct {
        int width;
        int x;
    } cases[] = {{33, 1}, {32, 0}, {0, -15}, {100, 34}};
    for (const auto& c : cases) {
        // The rectangle is a square and so is the icon, so one expected value serves for both x
        // and y.
        const POINT at = IconOrigin(RECT{0, 0, c.width, c.width}, 32, 32);
        EXPECT_EQ(at.x, c.x) << c.width;
        EXPECT_EQ(at.y, c.x) << c.width;
    }
}

#ifndef _WIN32
// The chooser's list drops below the closed box and shows the page of entries that
// the template's height leaves, however long the list: not a menu over the box.
TEST(MainDialog, ChooserListDropsBelowTheBoxWithTheTemplatesPage)
{
    // Made before the dialog, so that the list written into it is there when the dialog opens.
    GameFolder folder;
    std::string list;
    // Names from map100 to map199: 100 entries, far more than one page of the list.
    for (int i = 0; i < 100; ++i)
        list += "maps/map" + std::to_string(100 + i) + ".bsp\r\n";
    GameFolder::Write("maplistdf.txt", list);
    TestKivoDlg dlg;
    // The list is opened in one step and measured in the next, so the messages in between can lay
    // it out and show it.
    dlg.Run({[](HWND dialog) { SendMessageA(GetDlgItem(dialog, IDC_MAP_LIST), CB_SHOWDROPDOWN, TRUE, 0); },
             [](HWND dialog) {
                 auto* box = static_cast<QComboBox*>(kivo_qt::WindowOf(GetDlgItem(dialog, IDC_MAP_LIST))->widget);
                 const QWidget* dropped = box->view()->window();
                 ASSERT_TRUE(dropped->isVisible());
                 // The list may overlap the box's lower edge by one pixel but must not cover more
                 // of it.
                 EXPECT_GE(dropped->geometry().top(), box->mapToGlobal(QPoint(0, box->height())).y() - 1);
                 // The whole rows that fit into the visible part; the division drops a row that is
                 // cut off.
                 const int rows = box->view()->viewport()->height() / box->view()->sizeHintForRow(0);
                 EXPECT_EQ(rows, box->maxVisibleItems());
                 EXPECT_LT(rows, 100);
                 // Closes the list again before the harness ends the dialog.
                 SendMessageA(GetDlgItem(dialog, IDC_MAP_LIST), CB_SHOWDROPDOWN, FALSE, 0);
             }});
}

// A bitmap's rows are stored from the bottom, each pixel as blue, green and red (24 and
// 32 bits) or as five bits of each (16 bits), each row padded to four bytes.
TEST(Bitmap, PixelsComeOutAsTheBitmapHoldsThem)
{
    // The expected colours are named by their place in the picture, while `rows` starts with the
    // bottom row, so the first pixels in the data are the bottom ones. Two pixels of 24 bits take
    // 6 bytes, hence two zeros to fill the row to 8. Five-bit values are spread over 0 to 255: 16
    // becomes 16 * 255 / 31 = 131. The strings need their explicit lengths, because they contain
    // zero bytes.
    const struct {
        uint16_t bits;
        std::string rows;  // of two pixels each, the bottom row first
        QRgb topLeft, topRight, bottomLeft, bottomRight;
    } cases[] = {
        {24, std::string("\x30\x20\x10\xF0\xE0\xD0\0\0" "\x03\x02\x01\x0F\x0E\x0D\0\0", 16),
         qRgb(1, 2, 3), qRgb(13, 14, 15), qRgb(16, 32, 48), qRgb(208, 224, 240)},
        {32, std::string("\x30\x20\x10\0\xF0\xE0\xD0\0" "\x03\x02\x01\0\x0F\x0E\x0D\0", 16),
         qRgb(1, 2, 3), qRgb(13, 14, 15), qRgb(16, 32, 48), qRgb(208, 224, 240)},
        {16, std::string("\0\0\xFF\x7F" "\x10\x7C\xE0\x03", 8),
         qRgb(255, 0, 16 * 255 / 31), qRgb(0, 255, 0), qRgb(0, 0, 0), qRgb(255, 255, 255)},
    };
    for (const auto& c : cases) {
        // A 40-byte bitmap header in which only the size, width, height and bits per pixel are
        // filled in. The height is positive, which in this format means that the bottom row comes
        // first.
        std::string dib(40, '\0');
        const uint32_t header = 40;
        const int32_t side = 2;
        std::memcpy(&dib[0], &header, 4);
        std::memcpy(&dib[4], &side, 4);
        std::memcpy(&dib[8], &side, 4);
        std::memcpy(&dib[14], &c.bits, 2);
        // The pixels follow the header directly, with no colour table between them.
        const QImage image = kivo_qt::ImageFromDib(dib + c.rows, false);
        // Stops here if no image of the right size came out, so that no pixel outside it is read.
        ASSERT_EQ(image.size(), QSize(2, 2)) << c.bits;
        EXPECT_EQ(image.pixel(0, 0), c.topLeft) << c.bits;
        EXPECT_EQ(image.pixel(1, 0), c.topRight) << c.bits;
        EXPECT_EQ(image.pixel(0, 1), c.bottomLeft) << c.bits;
        EXPECT_EQ(image.pixel(1, 1), c.bottomRight) << c.bits;
    }
}
#endif

}  // namespace
