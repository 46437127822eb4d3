// "Show the map" through the main dialog: the texts and the picture follow every
// selection, and with the option off the dialog is as it always was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "app/logo.h"
#include "desktop/next_pick/next_pick.h"
#include "maker/map_list.h"
#include "settings/settings.h"
#include "tests/dialog/game_folder.h"
#include "tests/dialog/harness.h"
#include "tests/unit/picture_maker.h"
#include "tests/unit/zip_maker.h"

namespace {

// What the dialog shows of each map of the test's game folder.
struct Expected {
    // The map's own name in the chooser differs from this text: alpha's longname "^1Alpha ^7Run"
    // and author "^3me" are expected as "Alpha Run, by me", without the colour codes. gamma has no
    // longname, so its map name stands here.
    const char* name;
    const char* kind;
    // Both times are for the player "me". Demo names carry minutes, seconds and thousandths:
    // 00.10.000 is expected as 0:10.000, and 01.00.500 as 1:00.500.
    const char* vq3;
    const char* cpm;
    int pictureWidth, pictureHeight;  // of the levelshot; 0: the logo
};
// Keyed by the chooser's entry. ShowsSelected is false for an entry that is not here, so a map
// added to the test's archives needs a row too.
const std::map<std::string, Expected> kMaps = {
    {"alpha",
     {"Alpha Run, by me", "Style: run, physics: VQ3", "Your best time in VQ3: 0:10.000",
      "Your best time in CPM: not finished", 64, 32}},
    {"beta",
     {"Beta Hall", "Not a defrag map: no .defi in its archive", "Your best time in VQ3: not finished",
      "Your best time in CPM: not finished", 32, 32}},
    {"gamma",
     {"gamma", "Style: training, physics: CPM", "Your best time in VQ3: not finished",
      "Your best time in CPM: 1:00.500", 0, 0}},
};

std::string Text(HWND dialog, int id) { return WindowText(GetDlgItem(dialog, id)); }

// In screen coordinates: good for comparing sizes as it is, but a position has to be mapped to the
// dialog's client area first.
RECT WindowRect(HWND hwnd)
{
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    return rect;
}
int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// Whether the texts and the picture are those of the selected map in the selected physics.
bool ShowsSelected(HWND dialog)
{
    const auto map = kMaps.find(SelectedEntry(dialog));
    if (map == kMaps.end())
        return false;
    const Expected& e = map->second;
    // The physics is read from the button at each call, so the same check holds before and after a
    // click on CPM.
    if (Text(dialog, IDC_SHOWN_NAME) != e.name || Text(dialog, IDC_SHOWN_KIND) != e.kind ||
        Text(dialog, IDC_SHOWN_TIME) != (IsChecked(dialog, IDC_PHYSICS_CPM) ? e.cpm : e.vq3))
        return false;
    // For a map without a levelshot only the texts are compared; the logo's size is not looked at
    // here.
    if (e.pictureWidth == 0)
        return true;
    // A levelshot fills the logo's box one way, keeping its shape, centred in it (the
    // template's box: 211, 16, 102 by 69 dialog units).
    RECT box{211, 16, 211 + kLogoBoxWidth, 16 + kLogoBoxHeight};
    // Turns dialog units into pixels in place. The result depends on the dialog's font, so the
    // expected size cannot be a fixed number of pixels.
    MapDialogRect(dialog, &box);
    int width = 0;
    int height = 0;
    // With a box of 200 by 130 pixels, for example, alpha's 64 by 32 would become 200 by 100, and
    // beta's 32 by 32 would become 130 by 130.
    FitInBox(e.pictureWidth, e.pictureHeight, Width(box), Height(box), width, height);
    RECT picture = WindowRect(FirstPicture(dialog));
    // A RECT is mapped as two points, its top left and bottom right corners, from the screen (the
    // null window) to the dialog, where the box already is.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&picture), 2);
    const auto centred = [](int from, int to, int boxFrom, int boxTo) {
        // Compares the centres doubled, which avoids halving odd sums; a difference of 2 is thus
        // one pixel. A picture from 10 to 90 in a box from 0 to 101 gives 100 against 101 and
        // passes.
        return std::abs((from + to) - (boxFrom + boxTo)) <= 2;
    };
    return Width(picture) == width && Height(picture) == height &&
           centred(picture.left, picture.right, box.left, box.right) &&
           centred(picture.top, picture.bottom, box.top, box.bottom);
}

// A step to put after each one that changes the selection or the physics. The text given only
// completes the description of what was waited for.
Step WaitForSelected(const char* after)
{
    return WaitUntil(&ShowsSelected, std::string("the texts and picture of the map selected after ") + after);
}

// Each test gets a fresh game folder with three maps, each lacking something different, and a map
// list made from it before a dialog is opened.
class ShowMapTest : public testing::Test {
protected:
    void SetUp() override
    {
        // alpha's levelshot is in another archive than its map.
        GameFolder::MakeFolder("defrag");
        GameFolder::Write("defrag/maps.pk3",
                          MakeZip({{"maps/alpha.bsp"},
                                   {"maps/beta.bsp"},
                                   {"maps/gamma.bsp"},
                                   {"scripts/maps.defi",
                                    "{ map \"alpha\" longname \"^1Alpha ^7Run\" author \"^3me\" style \"run\" }\n"
                                    "{ map \"gamma\" style \"training\" cpm \"1\" }",
                                    8},
                                   {"scripts/beta.arena", "{ map \"beta\" longname \"Beta Hall\" }"},
                                   {"levelshots/beta.png", MakePicture(PictureFormat::Png, 32, 32), 8}}));
        GameFolder::Write("defrag/shots.pk3",
                          MakeZip({{"levelshots/alpha.jpg", MakePicture(PictureFormat::Jpeg, 64, 32)}}));
        GameFolder::MakeFolder("defrag/demos");
        // The demos are empty, so a best time can come only from the file's name: physics in the
        // brackets, then the time, then the player in parentheses.
        GameFolder::Write("defrag/demos/alpha[df.vq3]00.10.000(me).dm_68", "");
        GameFolder::Write("defrag/demos/gamma[df.cpm]01.00.500(me).dm_68", "");
        GameFolder::Write("defrag/demos/beta[df.vq3]00.01.000(other).dm_68", "");  // not the player's
        ProgressReport silent;
        std::ostringstream out;
        std::ostringstream problems;
        // The list has to be made after the archives are written. A failure here ends the set-up,
        // and googletest then skips the test's body.
        ASSERT_EQ(MakeMapList(std::filesystem::current_path(), silent, out, problems), 0) << problems.str();
    }

    static Options ShowMap()
    {
        Options options = OptionsHere();
        options.showMap = true;
        // Has to match the name in the demos' parentheses, or alpha and gamma would count as not
        // finished.
        options.player = "me";
        return options;
    }

    // As a member it is constructed before SetUp writes its files, and it outlives the dialogs of
    // the test's body.
    GameFolder m_folder;
};

TEST_F(ShowMapTest, TheTextsAndPictureFollowEverySelection)
{
    TestKivoDlg dlg(ShowMap());
    // Filled in by the first step and captured by reference, so the later steps rely on that one
    // having run.
    HWND chooser = nullptr;
    dlg.Run({
        [&](HWND dialog) {
            chooser = GetDlgItem(dialog, IDC_MAP_LIST);
            for (const int id : {IDC_SHOWN_NAME, IDC_SHOWN_KIND, IDC_SHOWN_TIME}) {
                EXPECT_EQ(ClassName(GetDlgItem(dialog, id)), "Static");
                EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, id)));
            }
            EXPECT_EQ(GetMenuState(GetSystemMenu(dialog, FALSE), IDM_SHOW_MAP, MF_BYCOMMAND) & MF_CHECKED,
                      static_cast<UINT>(MF_CHECKED));
        },
        WaitForSelected("the pick at start"),
        // The chooser by mouse, each map once.
        [&](HWND dialog) {
            // CB_SETCURSEL does not notify the parent window, so the CBN_SELCHANGE that a player's
            // choice would cause is sent by hand.
            SendMessageA(chooser, CB_SETCURSEL, 0, 0);
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_MAP_LIST, CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(chooser));
        },
        WaitForSelected("the first entry was chosen"),
        [&](HWND dialog) {
            SendMessageA(chooser, CB_SETCURSEL, 1, 0);
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_MAP_LIST, CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(chooser));
        },
        WaitForSelected("the second entry was chosen"),
        // The chooser by keys.
        [&](HWND) { PressKey(chooser, VK_DOWN); },
        WaitForSelected("Down in the chooser"),
        [&](HWND dialog) { EXPECT_EQ(SelectedEntry(dialog), "gamma"); },
        // The other physics: its best time.
        [&](HWND dialog) {
            // gamma was finished in CPM only, so this text has to change with the physics while
            // the map stays the same.
            EXPECT_EQ(Text(dialog, IDC_SHOWN_TIME), "Your best time in VQ3: not finished");
            // Unlike CheckDlgButton, BM_CLICK also notifies the dialog, as a real click does.
            SendMessageA(GetDlgItem(dialog, IDC_PHYSICS_CPM), BM_CLICK, 0, 0);
        },
        WaitForSelected("CPM was clicked"),
        [&](HWND dialog) { EXPECT_EQ(Text(dialog, IDC_SHOWN_TIME), "Your best time in CPM: 1:00.500"); },
        // Generate Map, the hot key and `kivo --next`.
        [&](HWND dialog) { Click(dialog, IDC_GENERATE_MAP); },
        WaitForSelected("Generate Map"),
        [&](HWND dialog) { PostMessageA(dialog, WM_HOTKEY, HOTKEY_GENERATE, 0); },
        WaitForSelected("the hot key"),
        [&](HWND dialog) { PostMessageA(dialog, WM_NEXT_PICK, HOTKEY_GENERATE, 0); },
        WaitForSelected("kivo --next"),
    });
}

TEST_F(ShowMapTest, TurnedOffTheDialogIsAsWithoutItAndOnAgainItFollows)
{
    // Measured in a first run with the option off and compared with in the second, so they live
    // outside the block that ends the first dialog.
    RECT plain{};
    RECT plainLogo{};
    {
        TestKivoDlg dlg;
        dlg.Run({[&](HWND dialog) {
            // Off, as by default: no texts, the template's size, the logo.
            for (const int id : {IDC_SHOWN_NAME, IDC_SHOWN_KIND, IDC_SHOWN_TIME})
                EXPECT_EQ(GetDlgItem(dialog, id), nullptr);
            plain = WindowRect(dialog);
            plainLogo = WindowRect(FirstPicture(dialog));
            EXPECT_EQ(GetMenuState(GetSystemMenu(dialog, FALSE), IDM_SHOW_MAP, MF_BYCOMMAND) & MF_CHECKED, 0u);
        }});
    }
    TestKivoDlg dlg(ShowMap());
    dlg.Run({
        [&](HWND dialog) {
            EXPECT_EQ(Width(WindowRect(dialog)), Width(plain));
            EXPECT_GT(Height(WindowRect(dialog)), Height(plain));  // the texts' band
            HWND chooser = GetDlgItem(dialog, IDC_MAP_LIST);
            SendMessageA(chooser, CB_SETCURSEL, 0, 0);  // alpha, whose levelshot shows
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_MAP_LIST, CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(chooser));
        },
        WaitForSelected("alpha was chosen"),
        [&](HWND dialog) {
            // The levelshot has to differ from the logo in height; otherwise the comparison after
            // turning the option off could pass with the levelshot still there.
            EXPECT_NE(Height(WindowRect(FirstPicture(dialog))), Height(plainLogo));
            // The menu entry toggles. SendMessageA returns once the dialog has handled it, so the
            // checks below follow without a waiting step.
            SendMessageA(dialog, WM_SYSCOMMAND, IDM_SHOW_MAP, 0);
            EXPECT_EQ(GetMenuState(GetSystemMenu(dialog, FALSE), IDM_SHOW_MAP, MF_BYCOMMAND) & MF_CHECKED, 0u);
            EXPECT_EQ(Width(WindowRect(dialog)), Width(plain));
            EXPECT_EQ(Height(WindowRect(dialog)), Height(plain));
            EXPECT_EQ(Width(WindowRect(FirstPicture(dialog))), Width(plainLogo));
            EXPECT_EQ(Height(WindowRect(FirstPicture(dialog))), Height(plainLogo));
            // The dialog started with the option on, so here the texts need only be invisible; a
            // dialog started with it off has no such controls at all.
            for (const int id : {IDC_SHOWN_NAME, IDC_SHOWN_KIND, IDC_SHOWN_TIME})
                EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, id)));
            // The status line keeps to the bottom edge.
            RECT client{};
            GetClientRect(dialog, &client);
            const RECT bar = WindowRect(FindStatusBar(dialog));
            // The bar's rectangle is in screen coordinates and the client area's starts at 0, so
            // its bottom edge is mapped before the two are compared.
            POINT barBottom{0, bar.bottom};
            MapWindowPoints(nullptr, dialog, &barBottom, 1);
            EXPECT_EQ(barBottom.y, client.bottom);
            // Loaded anew while the dialog is still open: the choice has to be stored when it is
            // made, not on closing.
            EXPECT_EQ(Settings::Load().Flag(kShowMapSetting), false);  // remembered for the next start
            // On again: the selected map at once.
            SendMessageA(dialog, WM_SYSCOMMAND, IDM_SHOW_MAP, 0);
            // No selection message follows, so the next step passes only if turning the option on
            // fills in the texts and picture of alpha, still selected, by itself.
            EXPECT_EQ(Settings::Load().Flag(kShowMapSetting), true);
        },
        WaitForSelected("Show the map was turned on again"),
        [&](HWND dialog) { EXPECT_GT(Height(WindowRect(dialog)), Height(plain)); },
    });
}

}  // namespace
