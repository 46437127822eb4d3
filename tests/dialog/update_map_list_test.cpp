// The map list following the installed maps through the main dialog: made again by
// the real maplist.bat and kivo-maplist when archives come and go, a hand-made list
// left alone, and the window menu's "Update map list".
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#ifndef _WIN32
#include <QApplication>
#include <QWidget>

#include <unistd.h>
#endif

#include "tests/dialog/game_folder.h"
#include "tests/dialog/harness.h"
#include "tests/unit/zip_maker.h"

namespace fs = std::filesystem;

namespace {

// The folder of the running test program, taken from the program's own path because the current
// folder is the game folder that the files are copied into.
fs::path BuildFolder()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path();
}

#ifdef _WIN32
constexpr const char* kMaker = "kivo-maplist.exe";
// Run through std::system in the game folder. Both output streams go to out.txt, which keeps them
// out of the test's own output.
constexpr const char* kRunMaker = "kivo-maplist.exe > out.txt 2>&1";
constexpr const char* kHomeVariable = "APPDATA";
#else
constexpr const char* kMaker = "kivo-maplist";
// The shell does not look in the current folder for a bare name, hence the leading ./ here.
constexpr const char* kRunMaker = "./kivo-maplist > out.txt 2>&1";
constexpr const char* kHomeVariable = "HOME";
#endif

// Changes the environment of the whole test process, and programs started from it afterwards
// inherit the value.
void SetVariable(const char* name, const std::string& value)
{
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

// Kivo's window takes the focus, as when the player clicks on it.
void FocusKivo(HWND dialog)
{
#ifdef _WIN32
    SetForegroundWindow(dialog);
#endif
    SetFocus(dialog);
    WaitDispatching([dialog] { return GetForegroundWindow() == dialog; });
}

// Another program's window, the game's, with the keyboard's focus while it lives.
class GameWindow {
public:
    GameWindow()
    {
#ifdef _WIN32
        WNDCLASSA type{};
        type.lpfnWndProc = DefWindowProcA;
        type.hInstance = GetModuleHandleA(nullptr);
        type.lpszClassName = "KivoTestGame";
        RegisterClassA(&type);
        m_window = CreateWindowA(type.lpszClassName, "game", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320, 240, nullptr,
                                 nullptr, type.hInstance, nullptr);
#else
        m_window.show();
#endif
        Focus();
    }
#ifdef _WIN32
    ~GameWindow() { DestroyWindow(m_window); }
#endif
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // Takes the focus back, as the player does on going back to the game.
    void Focus()
    {
#ifdef _WIN32
        SetForegroundWindow(m_window);
#else
        m_window.activateWindow();
#endif
        WaitDispatching([this] { return HasFocus(); });
    }
    bool HasFocus() const
    {
#ifdef _WIN32
        return GetForegroundWindow() == m_window;
#else
        return QApplication::activeWindow() == &m_window;
#endif
    }

private:
#ifdef _WIN32
    HWND m_window;
#else
    QWidget m_window;  // none of Kivo's windows: GetForegroundWindow gives none for it
#endif
};

class UpdateMapListTest : public testing::Test {
protected:
    // The fixture's m_folder already exists when this runs, so the relative paths below land in
    // the game folder.
    void SetUp() override
    {
        // The machine's own per-user game folders are none of this game folder's.
        const char* home = std::getenv(kHomeVariable);
        // A std::string cannot be made from a null pointer, so an unset variable is kept as empty
        // text.
        m_home = home != nullptr ? home : "";
        SetVariable(kHomeVariable, (fs::current_path() / "user").string());
        // fs::copy_file throws when the source is missing or the target already exists, so a test
        // never runs without its own copies.
        fs::copy_file(BuildFolder() / "maplist.bat", "maplist.bat");
        fs::copy_file(BuildFolder() / kMaker, kMaker);
        fs::create_directories("defrag");
    }
    // The environment outlives the fixture, so the value goes back before the next test in this
    // process.
    void TearDown() override { SetVariable(kHomeVariable, m_home); }

    // Each archive holds one map of its own name: Install("first") writes defrag/first.pk3 with
    // maps/first.bsp, one more entry for the chooser.
    static void Install(const std::string& name)
    {
        GameFolder::Write(("defrag/" + name + ".pk3").c_str(), MakeZip({{"maps/" + name + ".bsp"}}));
    }
    // A list written by hand half an hour ago, with an archive installed now.
    static void HandMadeListBehind(const char* list)
    {
        GameFolder::Write("maplistdf.txt", list);
        // Writing the list stamps it with the present time, so the stamp is moved back after the
        // write. The archive that follows is then clearly newer, even where file times are coarse.
        fs::last_write_time("maplistdf.txt", fs::file_time_type::clock::now() - std::chrono::minutes(30));
        Install("newer");
    }
    // Sent, not posted: the call returns once the dialog has handled the command, so checks can
    // follow directly.
    static void OpenUpdateMapList(HWND dialog) { SendMessageA(dialog, WM_SYSCOMMAND, IDM_UPDATE_MAP_LIST, 0); }

    GameFolder m_folder;
    std::string m_home;
};

using Entries = std::vector<std::string>;

}  // namespace

TEST_F(UpdateMapListTest, ArchivesThatComeAndGoShowAtStartUpAtGenerateMapAndAtTheHotKey)
{
    // No maplistdf.txt exists yet, so the entry expected at start-up can only come from a list
    // made then.
    Install("first");
    TestKivoDlg dlg;
    dlg.Run({[](HWND dialog) {
        EXPECT_EQ(ChooserEntries(dialog), Entries({"first"}));
        EXPECT_EQ(StatusText(dialog, 1), "Mapcount: 1 ");
        Install("second");
        Click(dialog, IDC_GENERATE_MAP);
        EXPECT_EQ(ChooserEntries(dialog), Entries({"first", "second"}));
        EXPECT_EQ(StatusText(dialog, 1), "Mapcount: 2 ");
        // With one map left the random pick has a single possible result, which lets the clipboard
        // be checked by name.
        fs::remove("defrag/first.pk3");
        SendMessageA(dialog, WM_HOTKEY, HOTKEY_GENERATE, 0);
        EXPECT_EQ(ChooserEntries(dialog), Entries({"second"}));
        EXPECT_EQ(ClipboardText(), "second");
    }});
    // Installed while Kivo was closed: there at the next start.
    Install("third");
    TestKivoDlg again;
    again.Run({[](HWND dialog) {
        EXPECT_EQ(ChooserEntries(dialog), Entries({"second", "third"}));
        EXPECT_EQ(StatusText(dialog, 1), "Mapcount: 2 ");
    }});
    EXPECT_EQ(GameFolder::Read("maplistdf.txt"), "maps/second.bsp\nmaps/third.bsp\n");
}

TEST_F(UpdateMapListTest, AListMadeOrEditedByHandIsLeftAloneAndSaidToBeOutOfDate)
{
    const struct {
        const char* what;
        // These lambdas capture nothing, so they convert to plain function pointers. They run
        // inside the loop, in the game folder.
        void (*before)();  // the game folder before Kivo starts
        const char* status;
    } cases[] = {
        {"written by hand, an archive installed after it", [] { HandMadeListBehind("maps/mine.bsp\n"); },
         "Mapcount: 1, list out of date "},
        {"written by hand after the archives", [] {
             Install("older");
             // An hour back puts the archive behind the list written next, so that list counts as
             // up to date.
             fs::last_write_time("defrag/older.pk3", fs::file_time_type::clock::now() - std::chrono::hours(1));
             GameFolder::Write("maplistdf.txt", "maps/mine.bsp\n");
         },
         "Mapcount: 1 "},
        {"made by kivo-maplist, then edited, then an archive installed", [] {
             Install("made");
             // A failed ASSERT leaves only this lambda; the loop in the test body would still go
             // on with the case.
             ASSERT_EQ(std::system(kRunMaker), 0);
             HandMadeListBehind("maps/mine.bsp\n");
         },
         "Mapcount: 1, list out of date "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        // Read after the case's set-up and before the dialog opens, so the comparison below covers
        // both start-up and the click.
        const std::string record = GameFolder::Read("maplistdf.txt.kivo");
        TestKivoDlg dlg;
        dlg.Run({[&](HWND dialog) {
            EXPECT_EQ(ChooserEntries(dialog), Entries({"mine"}));
            EXPECT_EQ(StatusText(dialog, 1), c.status);
            Click(dialog, IDC_GENERATE_MAP);
            EXPECT_EQ(ChooserEntries(dialog), Entries({"mine"}));
            EXPECT_EQ(StatusText(dialog, 1), c.status);
        }});
        EXPECT_EQ(GameFolder::Read("maplistdf.txt"), "maps/mine.bsp\n");
        EXPECT_EQ(GameFolder::Read("maplistdf.txt.kivo"), record);
        EXPECT_FALSE(fs::exists("maplistdf.txt.bak"));
        // fs::remove_all accepts a name that does not exist, so cases without a record need no
        // special treatment. The next case starts with an empty defrag folder.
        for (const char* name : {"maplistdf.txt", "maplistdf.txt.kivo", "defrag"})
            fs::remove_all(name);
        fs::create_directories("defrag");
    }
}

TEST_F(UpdateMapListTest, UpdateMapListMakesTheListAgainAndKeepsAHandMadeOneAsBak)
{
    HandMadeListBehind("maps/mine.bsp\n");
    TestKivoDlg dlg;
    dlg.Run({[](HWND dialog) {
        EXPECT_EQ(StatusText(dialog, 1), "Mapcount: 1, list out of date ");
        OpenUpdateMapList(dialog);
        EXPECT_EQ(ChooserEntries(dialog), Entries({"newer"}));
        EXPECT_EQ(StatusText(dialog, 1), "Mapcount: 1 ");
        EXPECT_EQ(ClipboardText(), "newer");
        EXPECT_EQ(GameFolder::Read("maplistdf.txt.bak"), "maps/mine.bsp\n");
        // A list kivo-maplist made is made again without a copy: the player's stays.
        Install("another");
        // The list now comes from the update above. Had this second update made a copy too, the
        // .bak would hold newer's line instead of mine's.
        OpenUpdateMapList(dialog);
        EXPECT_EQ(ChooserEntries(dialog), Entries({"another", "newer"}));
        EXPECT_EQ(GameFolder::Read("maplistdf.txt.bak"), "maps/mine.bsp\n");
    }});
    EXPECT_EQ(GameFolder::Read("maplistdf.txt"), "maps/another.bsp\nmaps/newer.bsp\n");
}

// After "Update map list" a box says how many maps the new list leaves out and names the
// first five, with why in the player's words; with none left out there is no box, and the
// passes of the start and of Generate Map show none either.
TEST_F(UpdateMapListTest, UpdateMapListSaysWhichMapsTheListLeavesOut)
{
    GameFolder::Write("defrag/maps.pk3", MakeZip({{"maps/my first map.bsp"}, {"maps/run01.bsp"}}));
    TestKivoDlg dlg;
    dlg.Run({[](HWND dialog) {
        EXPECT_EQ(ChooserEntries(dialog), Entries({"run01"}));  // made at the start, without a box
        {
            MessageBoxWatcher watcher;
            OpenUpdateMapList(dialog);
            EXPECT_TRUE(watcher.seen().shown);
            EXPECT_EQ(watcher.seen().icon, "information");
            EXPECT_EQ(watcher.seen().caption, AfxGetApp()->m_strAppName.GetString());
            EXPECT_EQ(watcher.seen().text,
                      "The new map list leaves out 1 map, which the game could not be started on by name:\n\n"
                      "\"my first map\" has a space, where the game's console would split the name.");
        }
        std::vector<ZipEntry> many{{"maps/run01.bsp"}};
        for (const char* name : {"a b", "c;d", "e+f", "g h", "i j", "k l", "m n"})
            many.push_back({std::string("maps/") + name + ".bsp"});
        GameFolder::Write("defrag/maps.pk3", MakeZip(many));
        {
            MessageBoxWatcher watcher;
            OpenUpdateMapList(dialog);
            const std::string& text = watcher.seen().text;
            EXPECT_EQ(text.rfind("The new map list leaves out 7 maps, which the game could not be started on by "
                                 "name. The first:\n\n\"a b\" has a space",
                                 0),
                      0u)
                << text;
            for (const char* named : {"\"c;d\" has a semicolon", "\"e+f\" has a plus sign", "\"g h\"", "\"i j\""})
                EXPECT_NE(text.find(named), std::string::npos) << named << "\n" << text;
            EXPECT_EQ(text.find("\"k l\""), std::string::npos) << text;
        }
        GameFolder::Write("defrag/maps.pk3", MakeZip({{"maps/run01.bsp"}, {"maps/run02.bsp"}}));
        MessageBoxWatcher watcher;
        OpenUpdateMapList(dialog);
        EXPECT_FALSE(watcher.seen().shown) << watcher.seen().text;
        EXPECT_EQ(ChooserEntries(dialog), Entries({"run01", "run02"}));
    }});
}

// Whatever stands at the copy's name is replaced by the copy, never written through
// or waited on: a link (its target untouched), a FIFO. (Windows lets only its
// administrators make links, and has no FIFOs.)
TEST_F(UpdateMapListTest, TheCopyOfAHandMadeListReplacesWhatStandsAtItsName)
{
    const struct {
        const char* what;
        bool (*make)();
    } cases[] = {
        {"nothing", [] { return true; }},
#ifndef _WIN32
        {"a link to nothing", [] { return symlink("elsewhere.txt", "maplistdf.txt.bak") == 0; }},
        {"a link to a file",
         [] {
             GameFolder::Write("elsewhere.txt", "kept\n");
             return symlink("elsewhere.txt", "maplistdf.txt.bak") == 0;
         }},
        {"a FIFO", [] { return GameFolder::MakeFifo("maplistdf.txt.bak"); }},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HandMadeListBehind("maps/mine.bsp\n");
        ASSERT_TRUE(c.make());
        MessageBoxWatcher watcher;  // a box would say that the copy could not be kept
        TestKivoDlg dlg;
        dlg.Run({[](HWND dialog) {
            OpenUpdateMapList(dialog);
            EXPECT_EQ(ChooserEntries(dialog), Entries({"newer"}));
        }});
        EXPECT_FALSE(watcher.seen().shown) << watcher.seen().text;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("maplistdf.txt.bak")));
        EXPECT_EQ(GameFolder::Read("maplistdf.txt.bak"), "maps/mine.bsp\n");
        EXPECT_EQ(GameFolder::Read("elsewhere.txt"), std::string(c.what) == "a link to a file" ? "kept\n" : "");
        for (const char* name : {"maplistdf.txt", "maplistdf.txt.kivo", "maplistdf.txt.bak", "elsewhere.txt", "defrag"})
            fs::remove_all(name);
        fs::create_directories("defrag");
    }
}

TEST_F(UpdateMapListTest, AFailedUpdateKeepsTheOldListAndSaysWhy)
{
    Install("first");
    TestKivoDlg dlg;
    dlg.Run({[](HWND dialog) {
        EXPECT_EQ(ChooserEntries(dialog), Entries({"first"}));
        const std::string made = GameFolder::Read("maplistdf.txt");
        Install("second");
        // Plain echo and exit lines that both cmd and a Unix shell understand. Two lines go to the
        // error stream, but the box is expected to quote only the last one.
        GameFolder::Write("maplist.bat", "echo checking 1>&2\necho cannot write the list here 1>&2\nexit 1\n");
        const std::string why = "maplist.bat did not update the map list (maplistdf.txt):\n\ncannot write the list here";
        {
            // In place before the click, since a message box holds up the click until it is
            // closed. The block ends this watcher before the next one starts.
            MessageBoxWatcher watcher;
            Click(dialog, IDC_GENERATE_MAP);
            EXPECT_EQ(watcher.seen().text, why);
            EXPECT_EQ(watcher.seen().icon, "exclamation");
        }
        EXPECT_EQ(ChooserEntries(dialog), Entries({"first"}));
        EXPECT_EQ(StatusText(dialog, 1), "Mapcount: 1, list out of date ");
        // The failure does not stop the click: it still picks, from the old list, whose one map is
        // first.
        EXPECT_EQ(ClipboardText(), "first");
        {
            MessageBoxWatcher watcher;
            OpenUpdateMapList(dialog);
            EXPECT_EQ(watcher.seen().text, why);
        }
        EXPECT_EQ(ChooserEntries(dialog), Entries({"first"}));
        // Compared with the text saved before the failures, so a list emptied or half written by
        // either attempt would show.
        EXPECT_EQ(GameFolder::Read("maplistdf.txt"), made);
        EXPECT_FALSE(fs::exists("maplistdf.txt.bak"));
    }});
}

// A pack copied in two halves while Kivo picks: the half cannot be read, and once the
// rest is there its maps come at the next pick, though its folder's time stays as it was.
TEST_F(UpdateMapListTest, APackCopiedInTwoHalvesIsThereAtTheNextPickOnceWhole)
{
    Install("first");
    const std::string whole = MakeZip({{"maps/second.bsp"}});
    TestKivoDlg dlg;
    dlg.Run({[&](HWND dialog) {
        EXPECT_EQ(ChooserEntries(dialog), Entries({"first"}));
        GameFolder::Write("defrag/second.pk3", whole.substr(0, whole.size() / 2));
#ifndef _WIN32
        // Copied a while ago: its folder's time settled.
        fs::last_write_time("defrag", fs::file_time_type::clock::now() - std::chrono::minutes(10));
#endif
        {
            MessageBoxWatcher watcher;  // kivo-maplist says that it could not read the half
            Click(dialog, IDC_GENERATE_MAP);
        }
        EXPECT_EQ(ChooserEntries(dialog), Entries({"first"}));
        // Until the pack is whole the list is said to be behind, and not made again at each pick.
        Click(dialog, IDC_GENERATE_MAP);
        EXPECT_EQ(StatusText(dialog, 1), "Mapcount: 1, list out of date ");
        GameFolder::Write("defrag/second.pk3", whole);
#ifndef _WIN32
        fs::last_write_time("defrag", fs::file_time_type::clock::now() - std::chrono::minutes(10));
#endif
        Click(dialog, IDC_GENERATE_MAP);
        EXPECT_EQ(ChooserEntries(dialog), Entries({"first", "second"}));
        EXPECT_EQ(StatusText(dialog, 1), "Mapcount: 2 ");
    }});
}

// A list marked read-only is the player's: left as it is, marked as it was, said to be
// out of date, and "Update map list" says why it does not make it anew.
TEST_F(UpdateMapListTest, AReadOnlyListIsLeftAsItIsAndUpdateMapListSaysWhy)
{
    Install("made");
    ASSERT_EQ(std::system(kRunMaker), 0);
    const std::string list = GameFolder::Read("maplistdf.txt");
    fs::last_write_time("maplistdf.txt", fs::file_time_type::clock::now() - std::chrono::minutes(30));
    fs::permissions("maplistdf.txt", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    Install("newer");
    TestKivoDlg dlg;
    dlg.Run({[&](HWND dialog) {
        EXPECT_EQ(ChooserEntries(dialog), Entries({"made"}));
        EXPECT_EQ(StatusText(dialog, 1), "Mapcount: 1, list out of date ");
        MessageBoxWatcher watcher;
        OpenUpdateMapList(dialog);
        EXPECT_NE(watcher.seen().text.find("read-only"), std::string::npos) << watcher.seen().text;
        EXPECT_EQ(ChooserEntries(dialog), Entries({"made"}));
    }});
    EXPECT_EQ(GameFolder::Read("maplistdf.txt"), list);
    EXPECT_FALSE(fs::exists("maplistdf.txt.bak"));
    const fs::perms perms = fs::status("maplistdf.txt").permissions();
    EXPECT_EQ(perms & fs::perms::owner_write, fs::perms::none);
    fs::permissions("maplistdf.txt", fs::perms::owner_write, fs::perm_options::add);
}

// The hot key pressed in the game after an update fails: the pick is made from the list
// Kivo has, and no box takes the focus from the game; the reason is said on the status
// line, once for each reason. While Kivo's window has the focus, a new reason is said in
// a box, and `kivo --next` is told that no pick was made while that box is open.
TEST_F(UpdateMapListTest, AFailedUpdateFromTheHotKeyNeverTakesTheFocusAndSaysEachReasonOnce)
{
    Install("first");
    TestKivoDlg dlg;
    dlg.Run({[](HWND dialog) {
        Install("second");
        const auto failWith = [](const std::string& reason) {
            GameFolder::Write("maplist.bat", "echo " + reason + " 1>&2\nexit 1\n");
        };
        failWith("cannot write the list here");
        const std::string said =
            "Mapcount: 1, list out of date - maplist.bat did not update the map list: cannot write the list here";
        GameWindow game;
        ASSERT_TRUE(game.HasFocus());
        for (int press = 0; press < 2; ++press) {
            SCOPED_TRACE(press);
            SetClipboardText("elsewhere");
            MessageBoxWatcher watcher;
            EXPECT_EQ(SendMessageA(dialog, WM_NEXT_PICK, HOTKEY_GENERATE, 0), PICK_MADE);
            EXPECT_FALSE(watcher.seen().shown) << watcher.seen().text;
            EXPECT_TRUE(game.HasFocus());
            EXPECT_EQ(ClipboardText(), "first");
            EXPECT_EQ(StatusText(dialog, 1), said);
        }
        // The same reason in Kivo's own window is not said again; another one is, in a box,
        // during which --next makes no pick.
        FocusKivo(dialog);
        ASSERT_EQ(GetForegroundWindow(), dialog);
        {
            MessageBoxWatcher watcher;
            SendMessageA(dialog, WM_HOTKEY, HOTKEY_GENERATE, 0);
            EXPECT_FALSE(watcher.seen().shown) << watcher.seen().text;
        }
        failWith("the folder is read-only");
        {
            LRESULT whileOpen = -1;
            MessageBoxWatcher watcher([&] { whileOpen = SendMessageA(dialog, WM_NEXT_PICK, HOTKEY_GENERATE, 0); });
            SendMessageA(dialog, WM_HOTKEY, HOTKEY_GENERATE, 0);
            EXPECT_EQ(watcher.seen().text,
                      "maplist.bat did not update the map list (maplistdf.txt):\n\nthe folder is read-only");
            EXPECT_EQ(whileOpen, PICK_HELD);
        }
        // Made at last: the status line says no more of it, and a reason said before is said again.
        fs::copy_file(BuildFolder() / "maplist.bat", "maplist.bat", fs::copy_options::overwrite_existing);
        SendMessageA(dialog, WM_HOTKEY, HOTKEY_GENERATE, 0);
        EXPECT_EQ(StatusText(dialog, 1), "Mapcount: 2 ");
        Install("third");
        failWith("cannot write the list here");
        game.Focus();
        SendMessageA(dialog, WM_HOTKEY, HOTKEY_GENERATE, 0);
        EXPECT_EQ(StatusText(dialog, 1),
                  "Mapcount: 2, list out of date - maplist.bat did not update the map list: cannot write the list here");
        // With no map to pick, --next is told so.
        GameFolder::Write("maplistdf.txt", "");
        EXPECT_EQ(SendMessageA(dialog, WM_NEXT_PICK, HOTKEY_GENERATE, 0), PICK_NO_MAP);
    }});
}
