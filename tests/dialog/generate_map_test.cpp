// Tests of the Generate pass through the main dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <future>
#include <thread>
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "app/clipboard.h"
#include "maplist/random_pick.h"
#include "tests/dialog/game_folder.h"
#include "tests/dialog/harness.h"

namespace {

// The pick's clock, fixed; a pick can also take the list away, as another program might.
uint64_t g_seconds = 1700000000;
// When set, reading the clock deletes the list. That places the loss in the middle of a pass,
// after the names were read and before the list is checked again.
bool g_removeListAtPick = false;

uint64_t FixedSeconds()
{
    if (g_removeListAtPick)
        GameFolder::Remove("maplistdf.txt");
    return g_seconds;
}
uint32_t FixedMilliseconds() { return 1234; }  // with 1,700,000,000 s: draws 32,492

// The clipboard starts as "before", so a pass that must not copy can be told from one that did.
// The folder member comes before the dialog member, so the folder is in place first and goes last.
class GenerateMapTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_seconds = 1700000000;
        g_removeListAtPick = false;
        SetPickClock(PickClock{&FixedSeconds, &FixedMilliseconds});
        SetClipboardText("before");
    }
    void TearDown() override { SetPickClock(SystemPickClock()); }

    static void ClickGenerate(HWND dialog) { Click(dialog, IDC_GENERATE_MAP); }

    GameFolder m_folder;
    TestKivoDlg m_dlg;
};

using Entries = std::vector<std::string>;

// The first pass, at set-up, for each kind of game folder.
struct FirstPassCase {
    const char* what;
    const char* list;   // null: no maplistdf.txt
    const char* batch;  // null: no maplist.bat
    bool removeListAtPick;
    // In the chooser's order, with a message standing among the names where it sorts.
    Entries entries;
    const char* selected;
    // The count text ends in a space; a pass that never counted maps leaves it empty.
    const char* status;
    const char* clipboard;
    // Counted as the lines of runs.txt, to which each batch adds one per run.
    int batchRuns;
    const char* box = nullptr;  // what the message box after the batch says; null: no box
};

// Joins the fixture's folder, clock and clipboard with one table row per test.
class FirstPass : public GenerateMapTest, public testing::WithParamInterface<FirstPassCase> {};

TEST_P(FirstPass, LeavesChooserStatusLineAndClipboardAsTheOutcomeSays)
{
    const FirstPassCase& c = GetParam();
    if (c.list != nullptr)
        GameFolder::Write("maplistdf.txt", c.list);
    if (c.batch != nullptr)
        GameFolder::Write("maplist.bat", c.batch);
    // Set after SetUp cleared it and before Run, because the pick under test happens while the
    // dialog is being set up.
    g_removeListAtPick = c.removeListAtPick;

    // The box comes up during the set-up, before the dialog shows.
    std::unique_ptr<MessageBoxWatcher> watcher(c.box != nullptr ? new MessageBoxWatcher : nullptr);
    m_dlg.Run({[&](HWND dialog) {
        if (watcher) {
            EXPECT_TRUE(watcher->seen().shown);
            EXPECT_EQ(watcher->seen().text, c.box);
            EXPECT_EQ(watcher->seen().caption, AfxGetApp()->m_strAppName.GetString());
            EXPECT_EQ(watcher->seen().icon, "exclamation");
        }
        EXPECT_EQ(ChooserEntries(dialog), c.entries);
        EXPECT_EQ(SelectedEntry(dialog), c.selected);
        EXPECT_EQ(StatusText(dialog, 1), c.status);
        EXPECT_EQ(ClipboardText(), c.clipboard);
        // Without a run there is no runs.txt; it reads as empty and counts as 0.
        const std::string runs = GameFolder::Read("runs.txt");
        EXPECT_EQ(std::count(runs.begin(), runs.end(), '\n'), c.batchRuns);
    }});
}

// The batch files log each run; one makes the list, one makes nothing. Both
// command interpreters, cmd.exe and /bin/sh, read them alike.
const char* const kBatchMakesList = "echo run>>runs.txt\necho maps/made.bsp>maplistdf.txt\n";
const char* const kBatchMakesNothing = "echo run>>runs.txt\n";
// Writes two lines to standard error; the box is expected to quote only the last of them.
const char* const kBatchSaysWhy = "echo run>>runs.txt\necho skipped a.pk3 1>&2\necho no maps here 1>&2\n";

INSTANTIATE_TEST_SUITE_P(
    Outcomes, FirstPass,
    testing::Values(
        // Position 2 of the sorted entries, not of the file.
        FirstPassCase{"names", "maps/c.bsp\nmaps/A.bsp\r\nMaps/b.BSP\n", kBatchMakesList, false,
                      {"A", "b", "c"}, "c", "Mapcount: 3 ", "c", 0},
        FirstPassCase{"one name", "maps/only.bsp\n", nullptr, false, {"only"}, "only", "Mapcount: 1 ", "only", 0},
        FirstPassCase{"equal names", "x\nx\n", nullptr, false, {"x", "x"}, "x", "Mapcount: 2 ", "x", 0},
        FirstPassCase{"batch makes the list", nullptr, kBatchMakesList, false, {"made"}, "made", "Mapcount: 1 ",
                      "made", 1},
        FirstPassCase{"batch makes nothing", nullptr, kBatchMakesNothing, false, {"can not open maplist"},
                      "can not open maplist", "", "before", 1,
                      "maplist.bat made no map list (maplistdf.txt) and gave no reason."},
        FirstPassCase{"batch says why it made nothing", nullptr, kBatchSaysWhy, false, {"can not open maplist"},
                      "can not open maplist", "", "before", 1,
                      "maplist.bat made no map list (maplistdf.txt):\n\nno maps here"},
        // kivo-maplist's line names it, as a terminal shows it; the box's caption names Kivo.
        FirstPassCase{"the maker says why", nullptr,
                      "echo run>>runs.txt\necho kivo-maplist: found neither baseq3 nor defrag here 1>&2\n", false,
                      {"can not open maplist"}, "can not open maplist", "", "before", 1,
                      "maplist.bat made no map list (maplistdf.txt):\n\nfound neither baseq3 nor defrag here"},
        FirstPassCase{"no list no batch", nullptr, nullptr, false, {"missing maplist.bat"}, "missing maplist.bat",
                      "", "before", 0},
        FirstPassCase{"empty list", "", nullptr, false, {"0 maps in maplist"}, "0 maps in maplist", "", "before", 0},
        FirstPassCase{"only blank lines", "\n\r\nmaps/\n", nullptr, false, {"0 maps in maplist"},
                      "0 maps in maplist", "", "before", 0},
        FirstPassCase{"list gone at the check", "maps/b.bsp\nmaps/a.bsp\n", nullptr, true,
                      {"a", "b", "can not open maplist"}, "a", "Mapcount: 2 ", "before", 0}),
    [](const testing::TestParamInfo<FirstPassCase>& info) {
        std::string name = info.param.what;
        for (char& ch : name)
            if (ch == ' ')
                ch = '_';
        return name;
    });

// The reason the batch gave is shown whole in any language (a game folder's name, say).
TEST_F(GenerateMapTest, TheBatchsReasonIsShownWholeInAnyLanguage)
{
    const std::string reason = "\xd0\x9a\xd0\xb2\xd0\xb5\xd0\xb9\xd0\xba 3: no maps here";  // "Квейк 3"
    // Passed on as bytes (cmd.exe's echo would read them in its code page): the first line is
    // /bin/sh's, a label to cmd.exe.
    GameFolder::Write("reason.txt", reason + "\n");
    GameFolder::Write("maplist.bat", ":; cat reason.txt 1>&2; exit 0\n@type reason.txt 1>&2\n");
    std::string text;
    // The box comes up during the set-up, before the dialog shows.
    MessageBoxWatcher watcher(nullptr, IDOK, [&text](HWND box) {
        text = BoxText(box);
        return true;
    });
    m_dlg.Run({[&](HWND dialog) { EXPECT_EQ(ChooserEntries(dialog), (Entries{"can not open maplist"})); }});
    EXPECT_TRUE(watcher.seen().shown);
    EXPECT_EQ(text, "maplist.bat made no map list (maplistdf.txt):\n\n" + reason);
}

// Opening the list, whatever stands at its name; the batch file, when there, would make a list.
enum class ListKind { Missing, Unreadable, Folder, Fifo };

// The batch is expected to run, and so to change the entries, only in the row where the list is
// missing and the batch is there.
struct OpeningCase {
    const char* what;
    ListKind list;
    bool batch;
    Entries entries;
    int batchRuns;
};

class OpeningTheList : public GenerateMapTest, public testing::WithParamInterface<OpeningCase> {};

TEST_P(OpeningTheList, RunsTheBatchOnlyForAListThatIsNotThere)
{
    const OpeningCase& c = GetParam();
    const std::string kept = "maps/kept.bsp\n";
    // Declared outside the switch so that the file stays unreadable during the whole run of the
    // dialog.
    std::unique_ptr<UnreadableFile> unreadable;
    switch (c.list) {
    case ListKind::Missing:
        break;
    case ListKind::Unreadable:
        GameFolder::Write("maplistdf.txt", kept);
        unreadable = std::make_unique<UnreadableFile>("maplistdf.txt");
        // Checked rather than assumed: for a user who can read the file anyway, the dialog would
        // simply load it and the expectations below would not apply.
        if (!unreadable->Holds()) {
            GTEST_SKIP() << "this user reads every file: run as another user";
        }
        break;
    case ListKind::Folder:
        GameFolder::MakeFolder("maplistdf.txt");
        break;
    case ListKind::Fifo:
        if (!GameFolder::MakeFifo("maplistdf.txt")) {
            GTEST_SKIP() << "no FIFO on this system";
        }
        break;
    }
    if (c.batch)
        GameFolder::Write("maplist.bat", kBatchMakesList);

    // For a FIFO it already matters that Run comes back: a plain blocking open for reading would
    // wait for a writer that never comes.
    m_dlg.Run({[&](HWND dialog) {
        EXPECT_EQ(ChooserEntries(dialog), c.entries);
        // Each row expects a single entry, so the first is the selected one.
        EXPECT_EQ(SelectedEntry(dialog), c.entries.front());
        const std::string runs = GameFolder::Read("runs.txt");
        EXPECT_EQ(std::count(runs.begin(), runs.end(), '\n'), c.batchRuns);
    }});
    // Released before the comparison, since Read would otherwise find nothing to read and return
    // an empty string.
    unreadable.reset();
    if (c.list == ListKind::Unreadable) {
        EXPECT_EQ(GameFolder::Read("maplistdf.txt"), kept);  // the player's list, untouched
    }
    // Removed by hand because under Wine the FIFO needs the host's help, which the folder's own
    // clean-up does not ask for.
    if (c.list == ListKind::Fifo)
        GameFolder::Remove("maplistdf.txt");
}

// Each kind of list comes with and without a batch file. Only the missing list gives two different
// results; the other kinds must show the same message and no run either way, so that the batch
// never writes over something that stands there.
INSTANTIATE_TEST_SUITE_P(
    WhatStandsThere, OpeningTheList,
    testing::Values(OpeningCase{"missing", ListKind::Missing, false, {"missing maplist.bat"}, 0},
                    OpeningCase{"missing_with_batch", ListKind::Missing, true, {"made"}, 1},
                    OpeningCase{"unreadable", ListKind::Unreadable, false, {"can not open maplist"}, 0},
                    OpeningCase{"unreadable_with_batch", ListKind::Unreadable, true, {"can not open maplist"}, 0},
                    OpeningCase{"folder", ListKind::Folder, false, {"can not open maplist"}, 0},
                    OpeningCase{"folder_with_batch", ListKind::Folder, true, {"can not open maplist"}, 0},
                    OpeningCase{"fifo", ListKind::Fifo, false, {"can not open maplist"}, 0},
                    OpeningCase{"fifo_with_batch", ListKind::Fifo, true, {"can not open maplist"}, 0}),
    [](const testing::TestParamInfo<OpeningCase>& info) { return std::string(info.param.what); });

// Batch files that take their time: each reports progress, starts a program that
// runs on (the game's stand-in, told to play for five minutes, past any wait of the test), and waits for it, or for
// two seconds and then makes the list.
#ifdef _WIN32
std::string SlowBatch(bool endless)
{
    char program[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    std::string folder = program;
    // Cuts the program's path at its last separator, leaving the folder in which quake3.exe is
    // expected beside the test program.
    folder.erase(folder.find_last_of("\\/"));
    // The progress file's name comes to the batch in an environment variable; the batch notes it
    // in progress-file.txt so the test can look for that file later. The seconds are set as a
    // variable too, which the started program inherits.
    return std::string("@echo off\r\n>\"%KIVO_MAPLIST_PROGRESS%\" echo 3 10\r\n"
                       "echo %KIVO_MAPLIST_PROGRESS%>progress-file.txt\r\n") +
           (endless ? "set KIVO_STANDIN_SECONDS=300\r\n" : "set KIVO_STANDIN_SECONDS=2\r\n") + "\"" +
           folder + "\\quake3.exe\"\r\n" + "echo maps/made.bsp>maplistdf.txt\r\n";
}
#else
std::string SlowBatch(bool endless)
{
    // The shell writes its own id ($$) and that of the sleep it started ($!) to batch.pids, where
    // BatchProcesses finds them. The sleep runs in the background so that its id is known, and
    // wait keeps the shell alive until it ends.
    return std::string("echo 3 10 >\"$KIVO_MAPLIST_PROGRESS\"\n"
                       "echo \"$KIVO_MAPLIST_PROGRESS\" >progress-file.txt\n"
                       "echo $$ >>batch.pids\n") +
           (endless ? "sleep 300 &\n" : "sleep 2 &\n") + "echo $! >>batch.pids\nwait\n" +
           "echo maps/made.bsp >maplistdf.txt\n";
}
#endif

std::string ProgressText(HWND box) { return WindowText(GetDlgItem(box, IDC_MAPLIST_PROGRESS)); }

TEST_F(GenerateMapTest, ASlowBatchShowsItsProgressAndCancelEndsItWithAllItStarted)
{
    GameFolder::Write("maplist.bat", SlowBatch(true));
    std::string caption;
    std::vector<unsigned long> batchProcesses;
    bool hotKeyPressed = false;
    // The function is asked again and again while the box is open, and Cancel is pressed once it
    // returns true. It also notes the caption and the processes, which cannot be seen any more
    // after the box has closed.
    MessageBoxWatcher watcher(nullptr, IDCANCEL, [&](HWND box) {
        // The hot key goes on arriving meanwhile: it must not start a second pass.
        if (!hotKeyPressed)
            PostMessageA(AfxGetMainWnd()->m_hWnd, WM_HOTKEY, HOTKEY_GENERATE, 0);
        // Keeps the key from being posted again at each look at the box.
        hotKeyPressed = true;
        caption = WindowText(box);
        batchProcesses = BatchProcesses();
        // Waits for both the progress "3 10" in words and two processes. Cancelling sooner could
        // find nothing started yet, and the check that all of them ended would prove nothing.
        return ProgressText(box) == "3 of 10 archives and map folders read" && batchProcesses.size() >= 2;
    });
    m_dlg.Run({[&](HWND dialog) {
        // As for a batch that made no list; and nothing of the batch is left.
        EXPECT_EQ(ChooserEntries(dialog), (Entries{"can not open maplist"}));
        EXPECT_EQ(caption, "Kivo: making the map list");
        // Guards the loop below against passing on an empty list.
        ASSERT_GE(batchProcesses.size(), 2u);
        for (unsigned long id : batchProcesses)
            EXPECT_FALSE(ProcessRunning(id)) << id;
        std::string progressFile = GameFolder::Read("progress-file.txt");
        // echo ends the name with a line end, and the bytes are read unchanged; the name must lose
        // it to be used as a path. The cast is needed because isspace is undefined for negative
        // char values.
        while (!progressFile.empty() && std::isspace(static_cast<unsigned char>(progressFile.back())))
            progressFile.pop_back();
        // An empty name would make the next check pass without looking at the progress file.
        EXPECT_FALSE(progressFile.empty());
        EXPECT_EQ(GameFolder::Read(progressFile.c_str()), "");  // removed
        // The batch's last line, which writes the list, must not have run after the cancel.
        EXPECT_EQ(GameFolder::Read("maplistdf.txt"), "");
    }});
    EXPECT_TRUE(watcher.seen().shown);
}

TEST_F(GenerateMapTest, ASlowBatchThatEndsClosesItsWindowAndTheListIsRead)
{
    // This batch lasts about two seconds, long enough for the progress window to come up, and then
    // writes a list with one name.
    GameFolder::Write("maplist.bat", SlowBatch(false));
    MessageBoxWatcher watcher(nullptr, IDCANCEL, [](HWND) { return false; });  // the batch ends it, not the player
    m_dlg.Run({[&](HWND dialog) {
        // The pass that started the batch must go on to read the new list, without another click.
        EXPECT_EQ(ChooserEntries(dialog), (Entries{"made"}));
        EXPECT_EQ(ClipboardText(), "made");
    }});
    EXPECT_TRUE(watcher.seen().shown);
}

TEST_F(GenerateMapTest, GenerateMapPicksAgainFromTheClock)
{
    GameFolder::Write("maplistdf.txt", "a\nb\nc\nd\ne\nf\ng\n");
    m_dlg.Run({[&](HWND dialog) {
        EXPECT_EQ(SelectedEntry(dialog), "f");  // 32,492 mod 7 = 5
        // Changed only after the pick at set-up was checked, so the click has to read the clock
        // anew to get another entry.
        g_seconds = 0;                          // seed 1,234 draws 4,068: 4,068 mod 7 = 1
        ClickGenerate(dialog);
        EXPECT_EQ(SelectedEntry(dialog), "b");
        EXPECT_EQ(ClipboardText(), "b");
        EXPECT_EQ(ChooserEntries(dialog).size(), 7u);  // filled anew, not added to
    }});
}

TEST_F(GenerateMapTest, MissingFilesAfterAGoodPassJoinTheEarlierNames)
{
    GameFolder::Write("maplistdf.txt", "zz\nnn\n");
    GameFolder::Write("maplist.bat", kBatchMakesList);
    m_dlg.Run({[&](HWND dialog) {
        // The sorted order is nn, zz, so index 0 is not the first line of the file.
        EXPECT_EQ(SelectedEntry(dialog), "nn");  // 32,492 mod 2 = 0
        GameFolder::Remove("maplistdf.txt");
        GameFolder::Remove("maplist.bat");
        SetClipboardText("kept");
        ClickGenerate(dialog);
        EXPECT_EQ(ChooserEntries(dialog), (Entries{"missing maplist.bat", "nn", "zz"}));
        EXPECT_EQ(SelectedEntry(dialog), "missing maplist.bat");
        // The count stays that of the last good pass; the message among the entries is not counted
        // as a map.
        EXPECT_EQ(StatusText(dialog, 1), "Mapcount: 2 ");
        EXPECT_EQ(ClipboardText(), "kept");
        EXPECT_EQ(GameFolder::Read("runs.txt"), "");  // the list was there: the batch never ran
    }});
}

// The names of a list read before the first pass are taken only while the list is the
// same file with the same bytes; one changed meanwhile, also to another of the same
// size, or replaced by another file (as kivo-maplist puts a new list in place), is read again.
TEST_F(GenerateMapTest, TheFirstPassTakesTheListReadAheadOnlyWhileItIsTheSame)
{
    const std::string k(79, 'k');
    const std::string j(79, 'j');
    const struct {
        std::string ahead;
        std::string atPass;
        std::string shown;
        std::string gone;  // empty: none
        bool replaced;
    } cases[] = {
        {"c\nb\na\n", "c\nb\na\n", "a", "", false},
        {"c\nb\na\n", "z\ny\nx\n", "x", "a", false},
        {"c\nb\na\n", "q\n", "q", "a", false},
        {"a\n" + std::string(70000, 'k') + "\n", "a\n" + std::string(70000, 'j') + "\n", j, k, false},  // past the first 64 KiB
#ifndef _WIN32  // where a file open elsewhere can be replaced
        {"c\nb\na\n", "z\ny\nx\n", "x", "a", true},
#endif
    };
    for (const auto& c : cases) {
        GameFolder::Write("maplistdf.txt", c.ahead);
        PickReadAhead ahead = PickReadAhead::Start(OptionsHere());
        ahead.WaitForList();
        GameFolder::Write(c.replaced ? "maplistdf.new" : "maplistdf.txt", c.atPass);
        if (c.replaced)
            std::rename("maplistdf.new", "maplistdf.txt");
        TestKivoDlg dlg(OptionsHere(), std::move(ahead));
        dlg.Run({[&](HWND dialog) {
            const Entries entries = ChooserEntries(dialog);
            const auto shows = [&entries](const std::string& e) { return std::find(entries.begin(), entries.end(), e) != entries.end(); };
            EXPECT_TRUE(shows(c.shown)) << c.atPass.substr(0, 10);
            EXPECT_TRUE(c.gone.empty() || !shows(c.gone)) << c.atPass.substr(0, 10);
        }});
    }
}

#ifndef _WIN32
// With no thread to be had (the user's limit of processes reached) nothing is read
// ahead, and the first pass reads the list itself: no abort, the same chooser.
TEST(NoThreadToBeHad, TheFirstPassReadsTheListItself)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root starts threads past any limit (the test runs as another user too)";
    GameFolder folder;
    GameFolder::Write("maplistdf.txt", "c\nb\na\n");
    rlimit was{};
    ASSERT_EQ(getrlimit(RLIMIT_NPROC, &was), 0);
    rlimit none = was;
    none.rlim_cur = 1;
    ASSERT_EQ(setrlimit(RLIMIT_NPROC, &none), 0);
    Options withDemos = OptionsHere();
    withDemos.newMapsOnly = true;
    PickReadAhead ahead = PickReadAhead::Start(withDemos);
    setrlimit(RLIMIT_NPROC, &was);
    TestKivoDlg dlg(OptionsHere(), std::move(ahead));
    dlg.Run({[](HWND dialog) { EXPECT_EQ(ChooserEntries(dialog), (Entries{"a", "b", "c"})); }});
}
#endif

TEST_F(GenerateMapTest, EveryPassShowsTheListAsItIsNow)
{
    GameFolder::Write("maplistdf.txt", "c\nb\na\n");
    m_dlg.Run({[&](HWND dialog) {
        // Adding the names a second time without clearing would show each of them twice.
        ClickGenerate(dialog);  // the same list again
        EXPECT_EQ(ChooserEntries(dialog), (Entries{"a", "b", "c"}));
        GameFolder::Write("maplistdf.txt", "y\nx\n");
        ClickGenerate(dialog);
        EXPECT_EQ(ChooserEntries(dialog), (Entries{"x", "y"}));
        EXPECT_EQ(StatusText(dialog, 1), "Mapcount: 2 ");
        GameFolder::Remove("maplistdf.txt");
        // With no batch file either, this pass can only add its message to the names already
        // shown.
        ClickGenerate(dialog);
        EXPECT_EQ(ChooserEntries(dialog), (Entries{"missing maplist.bat", "x", "y"}));
        GameFolder::Write("maplistdf.txt", "y\nx\n");  // the list back as it was: the message goes
        ClickGenerate(dialog);
        EXPECT_EQ(ChooserEntries(dialog), (Entries{"x", "y"}));
        // An empty list puts another message in the chooser, which the return of the earlier list
        // has to clear in the same way.
        GameFolder::Write("maplistdf.txt", "");
        ClickGenerate(dialog);
        GameFolder::Write("maplistdf.txt", "y\nx\n");
        ClickGenerate(dialog);
        EXPECT_EQ(ChooserEntries(dialog), (Entries{"x", "y"}));
        EXPECT_EQ(SelectedEntry(dialog), ClipboardText());
    }});
}

TEST_F(GenerateMapTest, ClipboardHeldElsewhereStillSelectsAndCounts)
{
    GameFolder::Write("maplistdf.txt", "a\nb\nc\n");
    m_dlg.Run({[&](HWND dialog) {
        // Read before the other thread opens the clipboard; later it would only give the busy
        // marker. It holds "c", as 32,492 mod 3 = 2, so it differs from the "a" picked next.
        const std::string had = ClipboardText();
        std::promise<void> opened;
        std::promise<void> release;
        std::thread holder([&] {
            OpenClipboard(nullptr);
            opened.set_value();
            release.get_future().wait();
            CloseClipboard();
        });
        // Waits until the other thread has been through OpenClipboard, so that the click does not
        // run ahead of it.
        opened.get_future().wait();
        g_seconds = 0;  // 4,068 mod 3 = 0
        ClickGenerate(dialog);
        // The clipboard is let go only after the click has returned. The copy must therefore give
        // up by itself; one that waited without limit would hang here.
        release.set_value();
        holder.join();
        EXPECT_EQ(SelectedEntry(dialog), "a");
        EXPECT_EQ(StatusText(dialog, 1), "Mapcount: 3 ");
        EXPECT_EQ(ClipboardText(), had);
        EXPECT_NE(had, "a");
    }});
}

// A clipboard that another program holds is said, and left as it was.
TEST(Clipboard, CopyReportsAClipboardHeldElsewhere)
{
    TestKivoDlg dlg;
    dlg.Run({[](HWND dialog) {
        SetClipboardText("before");
        std::promise<void> opened;
        std::promise<void> release;
        // Another thread with a window of its own holds the clipboard open.
        std::thread holder([&] {
            // The result is kept so that the thread closes the clipboard only if it opened it.
            const BOOL open = OpenClipboard(dialog);
            opened.set_value();
            release.get_future().wait();
            if (open)
                CloseClipboard();
        });
        opened.get_future().wait();
        // The failure must come back as false, since the caller has no other sign that nothing was
        // copied.
        EXPECT_FALSE(CopyToClipboard(nullptr, "held"));
        release.set_value();
        // Joined before reading, because until the holder closes the clipboard ClipboardText would
        // return its busy marker.
        holder.join();
        EXPECT_EQ(ClipboardText(), "before");
        // The same call succeeds once the clipboard is free, so the refusal above came from the
        // holder and not from the arguments.
        EXPECT_TRUE(CopyToClipboard(nullptr, "after"));
        EXPECT_EQ(ClipboardText(), "after");
    }});
}

}  // namespace
