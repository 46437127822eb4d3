// Tests of the pick filters through the main dialog: the window menu's entries, what
// they remember, the status line's count, and every pick checked against the archives
// kivo-maplist described.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "app/clipboard.h"
#include "maker/map_info.h"
#include "maker/map_list.h"
#include "settings/settings.h"
#include "tests/dialog/game_folder.h"
#include "tests/dialog/harness.h"
#include "tests/unit/zip_maker.h"

namespace fs = std::filesystem;

namespace {

// A game folder of six maps described in two archives, one a deathmatch map without
// a .defi, listed and described by kivo-maplist; the choices are remembered in the
// test's own place.
class FiltersTest : public testing::Test {
protected:
    void SetUp() override
    {
#ifdef _WIN32
        _putenv_s("APPDATA", (fs::current_path() / "user").string().c_str());
#else
        setenv("HOME", (fs::current_path() / "user").string().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (fs::current_path() / "user" / "config").string().c_str(), 1);
#endif
        GameFolder::MakeFolder("defrag");
        GameFolder::Write("defrag/runs.pk3",
                          MakeZip({{"maps/run1.bsp"},
                                   {"maps/run2.bsp"},
                                   {"maps/acc1.bsp"},
                                   {"scripts/runs.defi",
                                    "{ map run1 style run vq3 1 cpm 1 }\n{ map run2 style run cpm 1 }\n"
                                    "{ map acc1 style accuracy }\n",
                                    8}}));
        GameFolder::Write("defrag/more.pk3", MakeZip({{"maps/lvl1.bsp"},
                                                      {"maps/trn1.bsp"},
                                                      {"maps/dm1.bsp"},
                                                      {"scripts/more.defi", "{ map lvl1 style level cpm 1 }"},
                                                      {"scripts/trn.defi", "{ map trn1 style training vq3 1 }"}}));
        std::ostringstream out;
        std::ostringstream problems;
        ProgressReport progress;
        ASSERT_EQ(MakeMapList(fs::current_path(), progress, out, problems), 0) << problems.str();
        std::string error;
        ASSERT_TRUE(m_maps.Read(kMapInfoFile, error)) << error;
    }

    // Whether `map` passes what the menu has on, as the archives describe it.
    bool Passes(const std::string& map, bool defragOnly, bool forPhysics, bool cpm, const std::string& style) const
    {
        const MapInfo* info = m_maps.Find(map);
        if (info == nullptr || !info->defi)
            return !defragOnly && !forPhysics && style.empty();
        return (!forPhysics || (cpm ? info->cpm : info->vq3)) && (style.empty() || info->style == style);
    }

    GameFolder m_folder;
    MapInfoTable m_maps;
    TestKivoDlg m_dlg;
};

bool Checked(HWND dialog, UINT command)
{
    return (GetMenuState(GetSystemMenu(dialog, FALSE), command, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

TEST_F(FiltersTest, EachMenuChoicePicksOnlyMapsThatPassItAndIsRemembered)
{
    m_dlg.Run({[&](HWND dialog) {
        EXPECT_EQ(StatusText(dialog, 1), "Mapcount: 6 ");
        EXPECT_TRUE(Checked(dialog, IDM_STYLE_ANY));
        const struct {
            UINT command;  // chosen in the window menu
            bool defragOnly, forPhysics, cpm;
            const char* style;
            int passing;  // -1: none, drawn among all
        } steps[] = {
            {IDM_DEFRAG_ONLY, true, false, false, "", 5},
            {IDM_STYLE_RUN, true, false, false, "run", 2},
            {IDM_FOR_PHYSICS, true, true, false, "run", 1},
            {0, true, true, true, "run", 2},
            {IDM_STYLE_LEVEL, true, true, true, "level", 1},
            {0, true, true, false, "level", -1},
            {IDM_DEFRAG_ONLY, false, true, false, "level", -1},
            {IDM_STYLE_TRAINING, false, true, false, "training", 1},
            {IDM_FOR_PHYSICS, false, false, false, "training", 1},
            {IDM_STYLE_ACCURACY, false, false, false, "accuracy", 1},
            {IDM_STYLE_ANY, false, false, false, "", 6},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(std::to_string(step.command) + " " + step.style + (step.cpm ? " CPM" : " VQ3"));
            if (step.command != 0)
                SendMessageA(dialog, WM_SYSCOMMAND, step.command, 0);
            else
                SendMessageA(GetDlgItem(dialog, step.cpm ? IDC_PHYSICS_CPM : IDC_PHYSICS_VQ3), BM_CLICK, 0, 0);
            // Checked in the menu, remembered, and counted at once, before a pick.
            EXPECT_EQ(Checked(dialog, IDM_DEFRAG_ONLY), step.defragOnly);
            EXPECT_EQ(Checked(dialog, IDM_FOR_PHYSICS), step.forPhysics);
            EXPECT_EQ(Checked(dialog, IDM_STYLE_ANY), *step.style == '\0');
            EXPECT_EQ(Checked(dialog, IDM_STYLE_RUN), std::string(step.style) == "run");
            EXPECT_EQ(Settings::Load().Flag(kDefragOnlySetting).value_or(false), step.defragOnly);
            EXPECT_EQ(Settings::Load().Flag(kForPhysicsSetting).value_or(false), step.forPhysics);
            EXPECT_EQ(Settings::Load().Value(kStyleSetting).value_or(""), step.style);
            const std::string count = step.passing < 0 ? ", no map passes the filters"
                                      : step.defragOnly || step.forPhysics || *step.style
                                          ? ", filtered: " + std::to_string(step.passing)
                                          : "";
            EXPECT_EQ(StatusText(dialog, 1), "Mapcount: 6" + count + " ");
            std::set<std::string> drawn;
            for (int i = 0; i < 40; ++i) {
                if (i % 2 == 0)
                    Click(dialog, IDC_GENERATE_MAP);
                else
                    SendMessageA(dialog, WM_HOTKEY, HOTKEY_GENERATE, 0);
                const std::string pick = SelectedEntry(dialog);
                EXPECT_EQ(ClipboardText(), pick);
                if (step.passing >= 0)
                    EXPECT_TRUE(Passes(pick, step.defragOnly, step.forPhysics, step.cpm, step.style)) << pick;
                drawn.insert(pick);
            }
            EXPECT_EQ(StatusText(dialog, 1), "Mapcount: 6" + count + " ");
            // Every map that passes comes up; with none passing, any map (the fair draw
            // still). With every filter off the pick is the clock's generator, as before.
            const bool filtered = step.defragOnly || step.forPhysics || *step.style;
            if (step.passing >= 0 && filtered)
                EXPECT_EQ(drawn.size(), static_cast<size_t>(step.passing));
            if (step.passing < 0)
                EXPECT_GT(drawn.size(), 2u);
            EXPECT_EQ(ChooserEntries(dialog).size(), 6u);  // the chooser still lists every map
        }
    }});
}

// Started with the options, the menu shows them checked and the first pick passes them.
TEST_F(FiltersTest, TheOptionsAreOnFromTheStart)
{
    Options options = OptionsHere();
    options.forPhysics = true;
    options.style = "run";
    m_dlg.SetOptions(options);
    m_dlg.Run({[&](HWND dialog) {
        EXPECT_TRUE(Checked(dialog, IDM_FOR_PHYSICS));
        EXPECT_TRUE(Checked(dialog, IDM_STYLE_RUN));
        EXPECT_FALSE(Checked(dialog, IDM_STYLE_ANY));
        EXPECT_FALSE(Checked(dialog, IDM_DEFRAG_ONLY));
        EXPECT_EQ(SelectedEntry(dialog), "run1");  // the only run map for VQ3
        EXPECT_EQ(StatusText(dialog, 1), "Mapcount: 6, filtered: 1 ");
    }});
}

}  // namespace
