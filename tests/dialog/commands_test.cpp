// Tests of the main dialog's commands: Help, About, the hot key, the radios, the chooser's keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "maplist/random_pick.h"
#include "platform/chooser_order.h"
#include "tests/dialog/game_folder.h"
#include "tests/dialog/harness.h"

namespace {

// Drives the main dialog by window messages and checks what its controls, the clipboard and the
// dialog's own members hold afterwards. The fixture makes a fresh game folder, fixes the clock the
// random pick reads and writes seven names, so the pick at set-up is known before a test's steps
// run. Steps handed to Run get the dialog's window, and a step changes g_seconds to make the next
// pick land elsewhere. That variable is shared by the tests of this file, so SetUp puts it back
// each time.
uint64_t g_seconds = 1700000000;
uint64_t Seconds() { return g_seconds; }
uint32_t Milliseconds() { return 1234; }

// Sent, the key is handled before this returns and its result can be checked. Posted, it waits in
// the queue for whichever message loop runs next, such as that of an open message box, so there is
// no result to check.
void PressHotKey(HWND dialog, bool posted = false)
{
    // WM_HOTKEY carries the modifiers in the low word and the key in the high word: Ctrl (2) with
    // Alt (1) and 'S' (0x53) give 0x00530003.
    const LPARAM keys = MAKELPARAM(MOD_CONTROL | MOD_ALT, 'S');
    if (posted)
        PostMessageA(dialog, WM_HOTKEY, 100, keys);
    else
        EXPECT_EQ(SendMessageA(dialog, WM_HOTKEY, 100, keys), 0);
}

// m_folder is declared before m_dlg, so the working directory has changed before the dialog object
// exists and is restored only after that object is gone. Both exist before SetUp, which is why its
// Write lands in the temporary folder.
class CommandsTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_seconds = 1700000000;  // with 1,234 ms: draws 32,492
        SetPickClock(PickClock{&Seconds, &Milliseconds});
        GameFolder::Write("maplistdf.txt", "a\nb\nc\nd\ne\nf\ng\n");  // 32,492 mod 7 = 5: "f"
    }
    // The pick's clock outlives the fixture, so later tests would draw from the fixed time if it
    // were not put back.
    void TearDown() override { SetPickClock(SystemPickClock()); }
    GameFolder m_folder;
    TestKivoDlg m_dlg;
};

TEST_F(CommandsTest, HelpShowsItsTextCaptionAndQuestionIcon)
{
    m_dlg.Run({[&](HWND dialog) {
        MessageBoxWatcher watcher;
        Click(dialog, IDC_HELP_BUTTON);
        EXPECT_EQ(watcher.seen().text, kHelpText);
        EXPECT_EQ(watcher.seen().caption, "Kivo 1.0 Help");
        EXPECT_EQ(watcher.seen().icon, "question");
    }});
}

// The Windows build keeps the help of the zip; on Linux the same help speaks of the
// package and the player's folder, not of C:\Games or a maplist.bat it does not have.
TEST(HelpText, SpeaksOfThePlayersSystem)
{
    const std::string text = kHelpText;
#ifdef _WIN32
    EXPECT_EQ(text, "1. Extract all files from the zip into your Quake 3 directory (for example: C:\\Games\\Quake3)\n\n"
                    "2. Maplist.bat automatically creates a list of maps if you do not have a map list in your Quake 3 "
                    "directory. \nWhen you want to update your maplist, you have to run the maplist.bat to update it.\n\n"
                    "3. When you choose a map click on drop-down menu to select a map or you type in which map you would "
                    "like to play.");
    EXPECT_EQ(text.size(), 402u);
#else
    for (const char* windows : {"C:\\", "zip", "maplist.bat", "Maplist.bat", "directory"})
        EXPECT_EQ(text.find(windows), std::string::npos) << windows;
    for (const char* linux : {"~/.q3a", "kivo-maplist", "from the menu", "when you install maps", "\"Update map list\"",
                              "\"Choose the game...\""})
        EXPECT_NE(text.find(linux), std::string::npos) << linux;
    EXPECT_EQ(text.substr(text.find("3. ")), "3. When you choose a map click on drop-down menu to select a map or you "
                                             "type in which map you would like to play.");
#endif
}

TEST_F(CommandsTest, AboutOpensFromTheButtonAndEveryWindowMenuIdOfItsEntry)
{
    m_dlg.Run({[&](HWND dialog) {
        RECT main{};
        GetWindowRect(dialog, &main);
        {
            MessageBoxWatcher watcher;
            Click(dialog, IDC_ABOUT);
            EXPECT_EQ(watcher.seen().caption, "About Kivo 1.0");
            const RECT& about = watcher.seen().rect;
            // Left plus right is twice the centre, which avoids halves. The tolerance of 1 allows
            // for rounding when the two widths differ by an odd number: a box 200 wide over a
            // dialog from 100 to 401 sits at 150 to 350, so 500 against 501.
            EXPECT_NEAR(about.left + about.right, main.left + main.right, 1);  // centred over the main dialog
            EXPECT_NEAR(about.top + about.bottom, main.top + main.bottom, 1);
        }
        // The system may use the low four bits of a WM_SYSCOMMAND id, so all sixteen values that
        // equal 0x0010 without those bits must open About.
        for (UINT id = 0x0010; id <= 0x001F; ++id) {
            MessageBoxWatcher watcher;
            SendMessageA(dialog, WM_SYSCOMMAND, id, 0);
            EXPECT_EQ(watcher.seen().caption, "About Kivo 1.0") << id;
        }
        // Ids that differ above the low four bits belong to other entries and must not open the
        // box.
        for (UINT id : {0x0000u, 0x0020u, 0x0100u}) {
            MessageBoxWatcher watcher;
            SendMessageA(dialog, WM_SYSCOMMAND, id, 0);
            EXPECT_FALSE(watcher.seen().shown) << id;
        }
        EXPECT_TRUE(IsWindowVisible(dialog));
    }});
}

TEST_F(CommandsTest, HotKeyPicksAgainAndCopiesTheSelectedEntryEvenAMessage)
{
    m_dlg.Run({[&](HWND dialog) {
        // The pick at set-up has already copied its entry.
        EXPECT_EQ(ClipboardText(), "f");
        g_seconds = 0;  // seed 1,234 draws 4,068: 4,068 mod 7 = 1
        SetClipboardText("elsewhere");
        PressHotKey(dialog);
        EXPECT_EQ(SelectedEntry(dialog), "b");
        EXPECT_EQ(ClipboardText(), "b");

        // With an empty list the chooser's selected entry is a message, not a map. The hot key
        // copies it all the same, whereas a Generate pass that ends in a message leaves the
        // clipboard alone.
        GameFolder::Write("maplistdf.txt", "");
        PressHotKey(dialog);
        EXPECT_EQ(SelectedEntry(dialog), "0 maps in maplist");
        EXPECT_EQ(ClipboardText(), "0 maps in maplist");
    }});
}

// Another holder of the clipboard, as clipboard managers are: it takes the clipboard when
// Kivo draws its map, however slow the machine, so that Kivo's first try to copy it is
// refused, and lets it go after two of Kivo's pauses between tries, a small part of the
// quarter second Kivo keeps trying.
class ClipboardHolder {
public:
    ClipboardHolder() : m_thread([this] { Hold(); }) {}
    ~ClipboardHolder()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_state == kWaiting)
                m_state = kNotAsked;  // Kivo drew nothing: the holder ends without holding
        }
        m_changed.notify_all();
        m_thread.join();
    }
    // On Kivo's thread, as it draws: returns once the clipboard is held (or could not be).
    void TakeNow()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_state = kTaking;
        m_changed.notify_all();
        m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_state == kTaken; });
    }
    bool Held() const { return m_held; }

private:
    enum State { kWaiting, kTaking, kTaken, kNotAsked };
    void Hold()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_state != kWaiting; });
        if (m_state != kTaking)
            return;
        m_held = OpenClipboard(nullptr) != FALSE;
        m_state = kTaken;
        m_changed.notify_all();
        lock.unlock();
        if (m_held) {
            Sleep(20);
            CloseClipboard();
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    State m_state = kWaiting;
    std::atomic<bool> m_held{false};
    std::thread m_thread;  // last: it starts once the rest is made
};

ClipboardHolder* g_holder = nullptr;
uint64_t SecondsWithAHolder()
{
    if (ClipboardHolder* holder = std::exchange(g_holder, nullptr))
        holder->TakeNow();
    return g_seconds;
}

TEST_F(CommandsTest, HotKeyCopiesOnceAnotherHolderLetsTheClipboardGo)
{
    m_dlg.Run({[&](HWND dialog) {
        g_seconds = 0;  // draws "b"
        SetClipboardText("elsewhere");
        bool held = false;
        {
            ClipboardHolder holder;
            g_holder = &holder;
            SetPickClock(PickClock{&SecondsWithAHolder, &Milliseconds});
            PressHotKey(dialog);
            held = holder.Held();
        }
        ASSERT_TRUE(held);
        EXPECT_EQ(ClipboardText(), "b");
    }});
}

TEST_F(CommandsTest, HotKeyWorksWhileAboutOrHelpIsOpen)
{
    m_dlg.Run({[&](HWND dialog) {
        for (int opener : {IDC_ABOUT, IDC_HELP_BUTTON}) {
            // The two openers get different draws, 4,068 mod 7 = 1 and 4,071 mod 7 = 4, so the "e"
            // checked after the loop comes from the press made for Help and cannot be left from
            // About.
            g_seconds = opener == IDC_ABOUT ? 0 : 1;  // draws 4,068 then 4,071: "b", then "e"
            // The press is posted so that it goes through the message loop of the open box, since
            // the dialog's own code is still inside the call that shows it.
            MessageBoxWatcher watcher([dialog] { PressHotKey(dialog, true); });
            Click(dialog, opener);
            EXPECT_TRUE(watcher.seen().shown);
        }
        EXPECT_EQ(SelectedEntry(dialog), "e");
        EXPECT_EQ(ClipboardText(), "e");
    }});
}

TEST_F(CommandsTest, ModeRadiosStoreTheChoiceAndFastCapsPicksAgain)
{
    m_dlg.Run({[&](HWND dialog) {
        SendMessageA(GetDlgItem(dialog, IDC_PHYSICS_CPM), BM_CLICK, 0, 0);
        EXPECT_EQ(m_dlg.m_nPhysics, 0);  // physics radios have no handler of their own
        SendMessageA(GetDlgItem(dialog, IDC_MODE_FREESTYLE), BM_CLICK, 0, 0);
        EXPECT_EQ(m_dlg.m_nMode, 1);
        EXPECT_EQ(m_dlg.m_nPhysics, 1);  // read along with the mode
        // A second click on the chosen radio must leave it chosen and its neighbour clear.
        SendMessageA(GetDlgItem(dialog, IDC_MODE_FREESTYLE), BM_CLICK, 0, 0);
        EXPECT_TRUE(IsChecked(dialog, IDC_MODE_FREESTYLE));
        EXPECT_FALSE(IsChecked(dialog, IDC_MODE_DEFRAG));
        SendMessageA(GetDlgItem(dialog, IDC_MODE_DEFRAG), BM_CLICK, 0, 0);
        EXPECT_EQ(m_dlg.m_nMode, 0);

        g_seconds = 0;
        Click(dialog, IDC_MODE_FASTCAPS);  // hidden and disabled: only a message reaches it
        EXPECT_EQ(SelectedEntry(dialog), "b");
    }});
}

TEST_F(CommandsTest, SelectingAMapStoresItsNameAndKeepsAClickedPhysics)
{
    m_dlg.Run({
        [&](HWND dialog) {
            SendMessageA(GetDlgItem(dialog, IDC_PHYSICS_CPM), BM_CLICK, 0, 0);
            HWND chooser = GetDlgItem(dialog, IDC_MAP_LIST);
            // CB_SETCURSEL sends no CBN_SELCHANGE, so the next line sends the notification a
            // user's choice would cause.
            SendMessageA(chooser, CB_SETCURSEL, 2, 0);
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_MAP_LIST, CBN_SELCHANGE), reinterpret_cast<LPARAM>(chooser));
            EXPECT_STREQ(m_dlg.m_strMapName, "c");
            // The click on CPM had not reached m_nPhysics yet. Handling the selection must read
            // the radios; writing the old 0 back to them would undo the player's click.
            EXPECT_EQ(m_dlg.m_nPhysics, 1);
            EXPECT_TRUE(IsChecked(dialog, IDC_PHYSICS_CPM));
            // By keyboard, as a player would: the arrow key selects the next entry.
            SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(chooser), TRUE);
            // Posted, so it is handled after this step returns; the next step then finds the entry
            // after index 2, "d".
            PostMessageA(chooser, WM_KEYDOWN, VK_DOWN, 1);
        },
        [&](HWND) { EXPECT_STREQ(m_dlg.m_strMapName, "d"); },
    });
}

TEST_F(CommandsTest, TypingALetterInTheChooserMovesToTheNextMapWithIt)
{
    GameFolder::Write("maplistdf.txt", "bravo\nalpha\nBlue\nbeta\ncharlie\n");
    m_dlg.Run({[&](HWND dialog) {
        HWND chooser = GetDlgItem(dialog, IDC_MAP_LIST);
        // The order is alpha, beta, Blue, bravo, charlie. From alpha, 'b' finds beta first; after
        // bravo the search passes the end and comes round to beta.
        SendMessageA(chooser, CB_SETCURSEL, 0, 0);
        for (const char* expected : {"beta", "Blue", "bravo", "beta"}) {  // each press moves on, then round again
            SendMessageA(chooser, WM_CHAR, 'b', 0);
            EXPECT_EQ(SelectedEntry(dialog), expected);
            EXPECT_STREQ(m_dlg.m_strMapName, expected);  // a selection by the user
        }
        SendMessageA(chooser, WM_CHAR, 'C', 0);
        EXPECT_EQ(SelectedEntry(dialog), "charlie");
    }});
}

// Thousands of names in no order: each lands where the order puts it, the selection
// stays on its entry, and the letter jumps still find the first of a letter.
TEST_F(CommandsTest, TheChooserSortsNamesAddedInAnyOrder)
{
    // A fixed seed gives the same set of names on each run.
    std::mt19937 random(5);
    // A set drops repeats, so each name has exactly one right place, and it keeps the expected
    // order at the same time. The names are all lower case, where byte order and the chooser's
    // order agree.
    std::set<std::string> unique;
    while (unique.size() < 5000) {
        std::string name(3 + random() % 6, 'a');
        for (char& c : name)
            c = static_cast<char>('a' + random() % 26);
        unique.insert(name);
    }
    std::vector<std::string> names(unique.begin(), unique.end());
    std::shuffle(names.begin(), names.end(), random);
    const std::string selected = names[10];
    m_dlg.Run({[&](HWND dialog) {
        HWND chooser = GetDlgItem(dialog, IDC_MAP_LIST);
        // The set-up filled the chooser with the fixture's seven names, which would mix with
        // these.
        SendMessageA(chooser, CB_RESETCONTENT, 0, 0);
        for (size_t i = 0; i < names.size(); ++i) {
            // CB_ADDSTRING returns the place the entry went to; reading the text back from there
            // proves that index right at the time of each insertion.
            const auto index = static_cast<int>(SendMessageA(chooser, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(names[i].c_str())));
            char text[32] = "";
            SendMessageA(chooser, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
            ASSERT_EQ(text, names[i]) << "added as " << i + 1 << "th at " << index;
            // Selected early, so that thousands of later entries land before and after it. The
            // selected index has to move along with its entry.
            if (i == 10)
                SendMessageA(chooser, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        }
        EXPECT_EQ(ChooserEntries(dialog), std::vector<std::string>(unique.begin(), unique.end()));
        EXPECT_EQ(SelectedEntry(dialog), selected);
        SendMessageA(chooser, CB_SETCURSEL, 0, 0);
        SendMessageA(chooser, WM_CHAR, 'q', 0);
        // lower_bound gives the first name not before "q", which is the first name beginning with
        // q.
        EXPECT_EQ(SelectedEntry(dialog), *unique.lower_bound("q"));
    }});
}

// Sorted names handed over at once join what the chooser already holds, in order.
TEST_F(CommandsTest, SortedNamesJoinTheEntriesThereInOrder)
{
    m_dlg.Run({[&](HWND dialog) {
        SendMessageA(GetDlgItem(dialog, IDC_MAP_LIST), CB_SETCURSEL, 3, 0);
        auto names = std::make_shared<ChooserNames>();
        for (const char* name : {"0", "cc", "dd", "zz"})
            names->Add(name);
        m_dlg.m_cbMapList.AddSortedNames(names);
        EXPECT_EQ(ChooserEntries(dialog), (std::vector<std::string>{"0", "a", "b", "c", "cc", "d", "dd", "e", "f", "g", "zz"}));
        EXPECT_EQ(SelectedEntry(dialog), "d");
        EXPECT_EQ(names->size(), 4u);  // shared with their owner, not taken
    }});
}

// A fill of sorted names into the empty chooser holds the entries, in the order, that
// adding each name in turn gives (on Windows the system's control, which orders by
// the locale's comparison): names that differ in case only or in marks that
// comparison passes over (a-b, ab), punctuation, bytes above ASCII, and names that
// all differ for it (each ends with its own number).
TEST_F(CommandsTest, AFillOfSortedNamesHoldsWhatAddingEachGives)
{
    static const char kBytes[] = "aAbBeEzZ09_-'.[]`~!#$%&()+=,;{}^@ \xC9\xE9\xFF\xE0";
    m_dlg.Run({[&](HWND dialog) {
        const HWND chooser = GetDlgItem(dialog, IDC_MAP_LIST);
        std::mt19937 random(41);
        for (const bool distinct : {false, true}) {
            auto names = std::make_shared<ChooserNames>();
            while (names->size() < 3000) {
                std::string name;
                if (distinct) {
                    name = std::string(1, "abcxyz"[random() % 6]) + std::to_string(random() % 100000) +
                           "_.[!"[random() % 4] + std::to_string(names->size());
                    if (random() % 2 == 0)
                        name[0] = static_cast<char>(name[0] - 'a' + 'A');
                } else {
                    for (int n = 1 + static_cast<int>(random() % 6); n > 0; --n)
                        name += kBytes[random() % (sizeof kBytes - 1)];
                }
                names->Add(name);
            }
            names->Sort();
            m_dlg.m_cbMapList.ResetContent();
            m_dlg.m_cbMapList.AddSortedNames(names);
            const std::vector<std::string> filled = ChooserEntries(dialog);
            m_dlg.m_cbMapList.ResetContent();
            for (size_t i = 0; i < names->size(); ++i)
                SendMessageA(chooser, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(names->c_str(i)));
            ASSERT_EQ(filled, ChooserEntries(dialog)) << (distinct ? "distinct" : "any");
        }
    }});
}

// Entries added to a chooser filled with sorted names alone go in order among them,
// and every entry is found and read where it stands, before and after.
TEST_F(CommandsTest, EntriesAddedAfterSortedNamesGoInOrder)
{
    m_dlg.Run({[&](HWND dialog) {
        const HWND chooser = GetDlgItem(dialog, IDC_MAP_LIST);
        const auto find = [chooser](const char* text) {
            return static_cast<int>(
                SendMessageA(chooser, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text)));
        };
        m_dlg.m_cbMapList.ResetContent();
        auto names = std::make_shared<ChooserNames>();
        for (const char* name : {"b", "D", "f", "h"})
            names->Add(name);
        m_dlg.m_cbMapList.AddSortedNames(names);
        SendMessageA(chooser, CB_SETCURSEL, 2, 0);
        EXPECT_EQ(find("d"), 1);
        EXPECT_EQ(find("g"), CB_ERR);
        for (const char* text : {"g", "a", "i", "e"})
            SendMessageA(chooser, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        EXPECT_EQ(ChooserEntries(dialog), (std::vector<std::string>{"a", "b", "D", "e", "f", "g", "h", "i"}));
        EXPECT_EQ(SelectedEntry(dialog), "f");
        EXPECT_EQ(find("d"), 2);
        EXPECT_EQ(find("G"), 5);
        SendMessageA(chooser, WM_CHAR, 'h', 0);
        EXPECT_EQ(SelectedEntry(dialog), "h");
    }});
}

}  // namespace

namespace {
// Finding an entry by its text, as Windows' sorted drop-down answers it: equal but for
// case, the first after the start, round to the first again.
TEST(ChooserFind, FindsTheEntriesOfATextButForCaseInTurn)
{
    GameFolder folder;
    GameFolder::Write("maplistdf.txt", "c\nB\na\nb\n");
    TestKivoDlg dlg;
    dlg.Run({[](HWND dialog) {
        const HWND chooser = GetDlgItem(dialog, IDC_MAP_LIST);
        const auto find = [chooser](int start, const char* text) {
            return static_cast<int>(SendMessageA(chooser, CB_FINDSTRINGEXACT, static_cast<WPARAM>(start),
                                                 reinterpret_cast<LPARAM>(text)));
        };
        const std::vector<std::string> entries = ChooserEntries(dialog);
        const int first = find(-1, "b");
        ASSERT_GE(first, 0);
        EXPECT_EQ(first, std::find_if(entries.begin(), entries.end(), [](const std::string& e) { return e == "b" || e == "B"; }) - entries.begin());
        const int second = find(first, "b");
        ASSERT_GE(second, 0);
        EXPECT_NE(second, first);
        EXPECT_TRUE(entries[static_cast<size_t>(second)] == "b" || entries[static_cast<size_t>(second)] == "B");
        EXPECT_EQ(find(second, "B"), first);
        EXPECT_EQ(find(-1, "x"), CB_ERR);
        EXPECT_EQ(find(-1, ""), CB_ERR);
    }});
}
}  // namespace
