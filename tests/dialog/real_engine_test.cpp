// "Start Map" with the real id Tech 3 engine as the game (Debian's dedicated
// server, made into `oDFe.x64` by make_engine_game.sh, with no quake3): the
// engine's own console says which map file it loaded, from where, and the
// settings the map ran with. Its game creates no df_promode, as on a fresh
// profile, so CPM holds only when Kivo sets it before the map loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/dialog/game_folder.h"
#include "res/resource.h"
#include "tests/dialog/harness.h"

namespace fs = std::filesystem;

namespace {

// The engine's console of one run, once the engine is gone (at most a minute).
std::string WaitForEngineLog()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    std::string log = GameFolder::Read("engine.log");
    while (log.find("engine ended") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        log = GameFolder::Read("engine.log");
    }
    return log;
}

TEST(RealEngineTest, LoadsTheSelectedMapWithEachPhysicsAndMode)
{
    const char* const maps[] = {"Run_01", "cpm22", "MixedCase", "r7-jump_2", "v1.2.final", "9.b-c_D"};
    const struct {
        int physics, mode;
        const char *promode, *cheats, *gametype;
    } choices[] = {
        {IDC_PHYSICS_VQ3, IDC_MODE_DEFRAG, "0", "0", "0"},
        {IDC_PHYSICS_CPM, IDC_MODE_DEFRAG, "1", "0", "0"},
        {IDC_PHYSICS_VQ3, IDC_MODE_FREESTYLE, "0", "1", "2"},
        {IDC_PHYSICS_CPM, IDC_MODE_FREESTYLE, "1", "1", "2"},
    };
    GameFolder folder;
    const std::string game = fs::current_path().string();
    std::string make = std::string("bash '") + KIVO_MAKE_ENGINE_GAME + "' '" + game + "'";
    for (const char* map : maps)
        make += std::string(" '") + map + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);

    TestKivoDlg dlg;
    dlg.Run({[&](HWND dialog) {
        const std::vector<std::string> entries = ChooserEntries(dialog);
        for (const char* map : maps) {
            const auto entry = std::find(entries.begin(), entries.end(), map);
            ASSERT_NE(entry, entries.end()) << map;
            SendMessageA(GetDlgItem(dialog, IDC_MAP_LIST), CB_SETCURSEL, entry - entries.begin(), 0);
            for (const auto& c : choices) {
                for (int id : {IDC_PHYSICS_VQ3, IDC_PHYSICS_CPM, IDC_MODE_DEFRAG, IDC_MODE_FREESTYLE, IDC_MODE_FASTCAPS})
                    CheckDlgButton(dialog, id, id == c.physics || id == c.mode ? BST_CHECKED : BST_UNCHECKED);
                GameFolder::Remove("engine.log");
                Click(dialog, IDC_START_MAP);
                const std::string log = WaitForEngineLog();
                const std::string what = std::string(map) + " physics " + c.promode + " cheats " + c.cheats;
                // The file it opened is exactly the selected map's, found where fs_game defrag looks.
                EXPECT_NE(log.find("FS_FOpenFileRead: maps/" + std::string(map) + ".bsp (found in '" + game +
                                   "/defrag/maps.pk3')"),
                          std::string::npos)
                    << what << "\n" << log;
                EXPECT_NE(log.find("Server: " + std::string(map) + "\n"), std::string::npos) << what;
                EXPECT_EQ(log.find("Can't find map"), std::string::npos) << what;
                // The values the map ran with: devmap turns cheats on, map turns them off.
                EXPECT_NE(log.find("\"fs_game\" is:\"defrag^7\""), std::string::npos) << what;
                EXPECT_NE(log.find("\"sv_cheats\" is:\"" + std::string(c.cheats) + "^7\""), std::string::npos) << what;
                // VQ3: the variable is not there at all ("unknown command"), as with the defrag code before it loads.
                EXPECT_EQ(log.find("\"df_promode\" is:\"1^7\"") != std::string::npos, std::string(c.promode) == "1")
                    << what << "\n" << log;
                EXPECT_NE(log.find("\"df_gametype\" is:\"" + std::string(c.gametype) + "^7\""), std::string::npos)
                    << what;
                EXPECT_NE(log.find("engine ended 0\n"), std::string::npos) << what << "\n" << log;
            }
        }
    }});
}

}  // namespace
