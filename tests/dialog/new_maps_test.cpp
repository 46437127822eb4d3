// Tests of "New maps only" through the main dialog: the picks leave out the maps
// finished in the selected physics and repeat none within a round.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "app/clipboard.h"
#include "maplist/new_maps.h"
#include "maplist/random_pick.h"
#include "settings/settings.h"
#include "tests/dialog/game_folder.h"
#include "tests/dialog/harness.h"

namespace fs = std::filesystem;

namespace {

uint64_t g_seconds = 1700000000;
uint32_t FixedMilliseconds() { return 1234; }  // with 1,700,000,000 s: draws 32,492
uint64_t FixedSeconds() { return g_seconds; }

// An environment variable set, as the C library reads it, for as long as it exists.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : m_name(name)
    {
        const char* was = std::getenv(name);
        m_had = was != nullptr;
        m_was = m_had ? was : "";
        Set(value.c_str());
    }
    ~ScopedVariable() { Set(m_had ? m_was.c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void Set(const char* value)
    {
#ifdef _WIN32
        _putenv_s(m_name, value != nullptr ? value : "");
#else
        if (value != nullptr)
            setenv(m_name, value, 1);
        else
            unsetenv(m_name);
#endif
    }
    const char* m_name;
    bool m_had;
    std::string m_was;
};

void AddFile(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    GameFolder::Write(path.string().c_str(), "");
}

// A game folder of twelve maps m00 to m11 (listed out of order), the player's runs in
// its defrag/demos/ and in the per-user folder, whose configuration names the player.
class NewMapsTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_seconds = 1700000000;
        SetPickClock(PickClock{&FixedSeconds, &FixedMilliseconds});
        SetClipboardText("before");
        fs::create_directories(m_userGame);

        std::string list;
        for (int i = 11; i >= 0; --i)
            list += "maps/" + Map(i) + ".bsp\n";
        AddFile("defrag/demos/m00[df.vq3]00.10.000(me).dm_68");
        AddFile("defrag/demos/M01[mdf.vq3]00.10.000(Me.de).dm_68");
        AddFile("defrag/demos/m02_fc.vq3.7_00.10.000_me_.dm_67");
        AddFile("defrag/demos/m03[df.cpm]00.10.000(me).dm_68");
        AddFile("defrag/demos/m04[df.vq3]00.10.000(someone).dm_68");  // another player's record
        AddFile("defrag/demos/m06[fs.vq3]00.10.000(me).dm_68");       // freestyle: no finish
        AddFile(m_userGame / "defrag" / "demos" / "m05[df.vq3]00.10.000(me).dm_68");
        GameFolder::Write((m_userGame / "defrag" / "q3config.cfg").string().c_str(), "seta name \"^1m^7e\"\n");
        // Written last, as by hand after the folders were there: a list older than the
        // game's folders would be said to be out of date.
        GameFolder::Write("maplistdf.txt", list);
    }
    void TearDown() override
    {
        SetPickClock(SystemPickClock());
    }

    static Options NewMapsOnly()
    {
        Options options = OptionsHere();
        options.newMapsOnly = true;
        return options;
    }
    static std::string Map(int i) { return (i < 10 ? "m0" : "m1") + std::to_string(i % 10); }

    GameFolder m_folder;
    // The per-user game folder is the test's own: ~/.q3a on Linux, %APPDATA%\Quake3 on Windows.
    const fs::path m_user = fs::current_path() / "user";
#ifdef _WIN32
    ScopedVariable m_appData{"APPDATA", m_user.string()};
    const fs::path m_userGame = m_user / "Quake3";
#else
    ScopedVariable m_home{"HOME", m_user.string()};
    ScopedVariable m_dataHome{"XDG_DATA_HOME", (m_user / ".local" / "share").string()};
    const fs::path m_userGame = m_user / ".q3a";
#endif
    TestKivoDlg m_dlg;
};

const std::set<std::string> kFinishedVq3 = {"m00", "m01", "m02", "m05"};
const std::set<std::string> kFinishedCpm = {"m03"};

TEST_F(NewMapsTest, TwoHundredPicksLeaveOutFinishedMapsAndRepeatNoneWithinARound)
{
    m_dlg.SetOptions(NewMapsOnly());
    m_dlg.Run({[&](HWND dialog) {
        // The fair draw among the eight maps left.
        const std::string first = SelectedEntry(dialog);
        EXPECT_EQ(kFinishedVq3.count(first), 0u) << first;
        EXPECT_EQ(ClipboardText(), first);
        EXPECT_EQ(StatusText(dialog, 1), "Mapcount: 12, new: 8 ");
        EXPECT_EQ(ChooserEntries(dialog).size(), 12u);  // the chooser still lists every map

        std::set<std::string> round = {first};
        bool cpm = false;
        for (int i = 1; i < 200; ++i) {
            if (i % 30 == 0) {
                cpm = !cpm;
                SendMessageA(GetDlgItem(dialog, cpm ? IDC_PHYSICS_CPM : IDC_PHYSICS_VQ3), BM_CLICK, 0, 0);
            }
            const std::set<std::string>& finished = cpm ? kFinishedCpm : kFinishedVq3;
            size_t left = 12 - finished.size();
            for (const std::string& map : round)
                left -= finished.count(map) == 0 ? 1 : 0;
            if (left == 0) {  // every map left was drawn: a new round
                round.clear();
                left = 12 - finished.size();
            }
            g_seconds = 1700000000 + static_cast<uint64_t>(i) * 7919;
            if (i % 2 == 0)
                Click(dialog, IDC_GENERATE_MAP);
            else
                SendMessageA(dialog, WM_HOTKEY, HOTKEY_GENERATE, 0);
            const std::string pick = SelectedEntry(dialog);
            ASSERT_EQ(finished.count(pick), 0u) << "pick " << i << (cpm ? " in CPM" : " in VQ3");
            ASSERT_TRUE(round.insert(pick).second) << pick << " again, pick " << i;
            EXPECT_EQ(ClipboardText(), pick);
            EXPECT_EQ(StatusText(dialog, 1), "Mapcount: 12, new: " + std::to_string(left) + " ");
        }
    }});
}

TEST_F(NewMapsTest, AllFinishedGivesTheNormalPickAndSaysSo)
{
    for (int i = 0; i < 12; ++i)
        AddFile("defrag/demos/" + Map(i) + "[df.vq3]00.10.000(me).dm_68");
    m_dlg.SetOptions(NewMapsOnly());
    m_dlg.Run({[&](HWND dialog) {
        // The fair draw among all maps (the mode is on), with no round: any map again.
        std::set<std::string> drawn = {SelectedEntry(dialog)};
        EXPECT_EQ(ClipboardText(), SelectedEntry(dialog));
        EXPECT_EQ(StatusText(dialog, 1), "Mapcount: 12, all finished ");
        for (int i = 0; i < 40; ++i) {
            Click(dialog, IDC_GENERATE_MAP);
            drawn.insert(SelectedEntry(dialog));
        }
        EXPECT_GT(drawn.size(), 6u);  // 41 draws among 12 hit 6 maps or fewer less than once in 10^9 runs
        for (const std::string& map : drawn)
            EXPECT_EQ(map.size() == 3 && map[0] == 'm' && map < "m12", true) << map;
        EXPECT_EQ(StatusText(dialog, 1), "Mapcount: 12, all finished ");
        // Under CPM only m03 is finished: eleven maps left (the normal picks drew none of them).
        SendMessageA(GetDlgItem(dialog, IDC_PHYSICS_CPM), BM_CLICK, 0, 0);
        Click(dialog, IDC_GENERATE_MAP);
        EXPECT_EQ(StatusText(dialog, 1), "Mapcount: 12, new: 11 ");
        EXPECT_NE(SelectedEntry(dialog), "m03");
    }});
}

TEST_F(NewMapsTest, TheWindowMenuTurnsTheModeOnAndOffAndAPlayerMayBeNamed)
{
    Options options = OptionsHere();
    options.player = "someone";  // --player: m04 is that player's
    m_dlg.SetOptions(options);
    m_dlg.Run({[&](HWND dialog) {
        // Off: as without the mode.
        EXPECT_EQ(StatusText(dialog, 1), "Mapcount: 12 ");
        HMENU menu = GetSystemMenu(dialog, FALSE);
        EXPECT_EQ(GetMenuState(menu, IDM_NEWMAPSONLY, MF_BYCOMMAND) & MF_CHECKED, 0u);
        const int count = GetMenuItemCount(menu);
        ASSERT_GE(count, 2);
        EXPECT_EQ(GetMenuItemID(menu, count - 1), static_cast<UINT>(IDM_NEWMAPSONLY));
        EXPECT_TRUE(GetMenuState(menu, count - 2, MF_BYPOSITION) & MF_SEPARATOR);

        SendMessageA(dialog, WM_SYSCOMMAND, IDM_NEWMAPSONLY, 0);
        EXPECT_EQ(GetMenuState(menu, IDM_NEWMAPSONLY, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
        // Each click is remembered for the next start.
        EXPECT_EQ(Settings::Load().Flag(kNewMapsOnlySetting), true);
        for (int i = 0; i < 11; ++i) {
            g_seconds = static_cast<uint64_t>(i);
            Click(dialog, IDC_GENERATE_MAP);
            EXPECT_NE(SelectedEntry(dialog), "m04");
            EXPECT_EQ(StatusText(dialog, 1), "Mapcount: 12, new: " + std::to_string(11 - i) + " ");
        }
        SendMessageA(dialog, WM_SYSCOMMAND, IDM_NEWMAPSONLY, 0);
        EXPECT_EQ(GetMenuState(menu, IDM_NEWMAPSONLY, MF_BYCOMMAND) & MF_CHECKED, 0u);
        EXPECT_EQ(Settings::Load().Flag(kNewMapsOnlySetting), false);
        g_seconds = 1700000000;
        Click(dialog, IDC_GENERATE_MAP);
        EXPECT_EQ(StatusText(dialog, 1), "Mapcount: 12 ");
        EXPECT_EQ(SelectedEntry(dialog), "m08");  // 32,492 mod 12
    }});
}

// The status line says New maps only's count as soon as the mode or the physics
// changes, before any pick; without the mode a physics click leaves it as it was.
TEST_F(NewMapsTest, TheCountShowsAtOnceWhenTheModeOrThePhysicsChanges)
{
    m_dlg.Run({[&](HWND dialog) {
        EXPECT_EQ(StatusText(dialog, 1), "Mapcount: 12 ");
        SendMessageA(GetDlgItem(dialog, IDC_PHYSICS_CPM), BM_CLICK, 0, 0);
        EXPECT_EQ(StatusText(dialog, 1), "Mapcount: 12 ");
        SendMessageA(GetDlgItem(dialog, IDC_PHYSICS_VQ3), BM_CLICK, 0, 0);
        const std::string picked = SelectedEntry(dialog);
        SendMessageA(dialog, WM_SYSCOMMAND, IDM_NEWMAPSONLY, 0);
        EXPECT_EQ(StatusText(dialog, 1), "Mapcount: 12, new: 8 ");  // VQ3: m00, m01, m02, m05 finished
        SendMessageA(GetDlgItem(dialog, IDC_PHYSICS_CPM), BM_CLICK, 0, 0);
        EXPECT_EQ(StatusText(dialog, 1), "Mapcount: 12, new: 11 ");  // CPM: m03
        EXPECT_EQ(SelectedEntry(dialog), picked);  // no pick was made
        SendMessageA(dialog, WM_SYSCOMMAND, IDM_NEWMAPSONLY, 0);
        EXPECT_EQ(StatusText(dialog, 1), "Mapcount: 12 ");
    }});
}

}  // namespace

namespace {
// Names the system's control may sort otherwise than Kivo's own order does (Windows
// sorts by its words, a hyphen passed over): the pick is the map drawn all the same.
TEST(NewMapsOrder, ThePickIsTheMapDrawnWhateverOrderTheChooserSortsIn)
{
    GameFolder folder;
    const fs::path user = fs::current_path() / "user";
#ifdef _WIN32
    ScopedVariable appData("APPDATA", user.string());
#else
    ScopedVariable home("HOME", user.string());
    ScopedVariable dataHome("XDG_DATA_HOME", (user / "share").string());
#endif
    const char* const finished[] = {"a-c", "a_b", "a-a", "a'd", "a.e"};
    for (const char* map : finished)
        AddFile(std::string("defrag/demos/") + map + "[df.vq3]00.10.000(me).dm_68");
    GameFolder::Write("maplistdf.txt", "maps/a-c.bsp\nmaps/ab.bsp\nmaps/a_b.bsp\nmaps/a-a.bsp\nmaps/a'd.bsp\nmaps/a.e.bsp\n");
    Options options = OptionsHere();
    options.newMapsOnly = true;
    options.player = "me";
    TestKivoDlg dlg(options);
    dlg.Run({[](HWND dialog) {
        for (int i = 0; i < 6; ++i) {
            g_seconds = 1700000000 + static_cast<uint64_t>(i) * 7919;
            Click(dialog, IDC_GENERATE_MAP);
            EXPECT_EQ(SelectedEntry(dialog), "ab") << "pick " << i << " of " << ::testing::PrintToString(ChooserEntries(dialog));
            EXPECT_EQ(StatusText(dialog, 1), "Mapcount: 6, new: 1 ");
        }
    }});
}
}  // namespace
