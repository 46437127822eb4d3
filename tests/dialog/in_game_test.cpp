// "Load picks in the game" through the main dialog, with a game that speaks the
// engine's protocol (tests/e2e/stand_in_server.cpp, installed as quake3): Start Map
// loads the selected map in the game Kivo runs instead of starting a second one, a
// pick loads at once, and what cannot go into the game (no game, a message entry, a
// name that would end the command, a folder Kivo cannot write in) goes to the
// clipboard only, said on the status line.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/dialog/game_folder.h"
#include "tests/dialog/harness.h"
#include "tests/unit/standin.h"

namespace fs = std::filesystem;

namespace {

// What the game ran: its first map, then each one loaded.
std::vector<std::string> ServerLog()
{
    std::vector<std::string> maps;
    std::ifstream in("server.log");
    for (std::string line; std::getline(in, line);)
        maps.push_back(line.substr(line.rfind(' ') + 1));
    return maps;
}

bool KivoFile(const char* prefix)
{
    std::error_code ec;
    if (!fs::is_directory("defrag", ec))
        return false;
    for (const auto& entry : fs::directory_iterator("defrag"))
        if (entry.path().filename().string().compare(0, std::string(prefix).size(), prefix) == 0)
            return true;
    return false;
}

class InGameTest : public testing::Test {
protected:
    InGameTest()
    {
        fs::copy_file(standin::BuildFolder() / (std::string("stand_in_server") + standin::ExecutableSuffix()),
                      fs::current_path() / (std::string("quake3") + standin::ExecutableSuffix()),
                      fs::copy_options::overwrite_existing);
        std::string list;
        for (const char* map : {"m01", "m02", "m03", "m04", "m05"})
            list += std::string("maps/") + map + ".bsp\n";
        GameFolder::Write("maplistdf.txt", list);
        Options options = OptionsHere();
        options.inGame = true;
        m_dlg.SetOptions(options);
    }
    ~InGameTest() override
    {
        // The games end, and their launch threads with them.
        GameFolder::Write("quit", "");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (AfxRunningThreads() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // Start Map, and the game answering Kivo.
    static void StartTheGame(HWND dialog)
    {
        Click(dialog, IDC_START_MAP);
        ASSERT_TRUE(WaitDispatching([] { return ServerLog().size() == 1; }));
        ASSERT_TRUE(WaitDispatching([] { return KivoFile("kivo-next-") && !KivoFile("kivo-session-"); }));
    }
    static void Select(HWND dialog, const char* map)
    {
        const HWND chooser = GetDlgItem(dialog, IDC_MAP_LIST);
        SendMessageA(chooser, CB_SETCURSEL,
                     SendMessageA(chooser, CB_FINDSTRINGEXACT, -1, reinterpret_cast<LPARAM>(map)), 0);
    }

    GameFolder m_folder;
    TestKivoDlg m_dlg;
};

TEST_F(InGameTest, StartMapAndEachPickLoadInTheRunningGame)
{
    m_dlg.Run({[&](HWND dialog) {
        const std::string first = SelectedEntry(dialog);
        StartTheGame(dialog);
        EXPECT_EQ(ServerLog()[0], first);
        Click(dialog, IDC_GENERATE_MAP);
        const std::string picked = SelectedEntry(dialog);
        EXPECT_TRUE(WaitDispatching([] { return ServerLog().size() == 2; }));
        EXPECT_EQ(ServerLog().back(), picked);
        // Start Map again: the running game loads it, no second game starts.
        Select(dialog, picked == "m03" ? "m04" : "m03");
        const std::string selected = SelectedEntry(dialog);
        Click(dialog, IDC_START_MAP);
        EXPECT_TRUE(WaitDispatching([] { return ServerLog().size() == 3; }));
        EXPECT_EQ(ServerLog().back(), selected);
        EXPECT_EQ(AfxRunningThreads(), 1);
        EXPECT_EQ(StatusText(dialog, 1).find("- "), std::string::npos) << StatusText(dialog, 1);
    }});
}

TEST_F(InGameTest, WhatCannotGoIntoTheGameGoesToTheClipboardAndIsSaid)
{
    GameFolder::Write("maplistdf.txt",
                      "maps/m01.bsp\nmaps/m02.bsp\nmaps/m03.bsp\nmaps/m04.bsp\nmaps/m05.bsp\n"
                      "maps/m06.bsp\nmaps/semi;quit.bsp\n");
    m_dlg.Run({[&](HWND dialog) {
        // No game of Kivo's yet.
        Click(dialog, IDC_GENERATE_MAP);
        const std::string picked = SelectedEntry(dialog);
        EXPECT_EQ(ClipboardText(), picked);
        EXPECT_NE(StatusText(dialog, 1).find("- no game of Kivo's runs a map: " + picked + " is on the clipboard"),
                  std::string::npos)
            << StatusText(dialog, 1);

        Select(dialog, "m01");
        StartTheGame(dialog);
        // A name of a hand-made list that would end the command runs nothing.
        Select(dialog, "semi;quit");
        Click(dialog, IDC_START_MAP);
        EXPECT_NE(StatusText(dialog, 1).find("a name with ; or \" is not loaded in the game: semi;quit"),
                  std::string::npos)
            << StatusText(dialog, 1);
        // A message entry neither: the list holds no map.
        GameFolder::Write("maplistdf.txt", "");
        Click(dialog, IDC_GENERATE_MAP);
        const std::vector<std::string> entries = ChooserEntries(dialog);
        EXPECT_NE(std::find(entries.begin(), entries.end(), "0 maps in maplist"), entries.end());
        // The game took none of them, and still takes a pick.
        GameFolder::Write("maplistdf.txt", "maps/m09.bsp\n");
        Click(dialog, IDC_GENERATE_MAP);
        EXPECT_TRUE(WaitDispatching([] { return ServerLog().size() == 2; }));
        EXPECT_EQ(ServerLog(), (std::vector<std::string>{ServerLog()[0], "m09"}));
    }});
}

TEST_F(InGameTest, AFolderKivoCannotWriteInIsSaidAndTheGameStartsAsAlways)
{
    // Not a folder where defrag/ should be: no file of Kivo's can go there, even for root.
    GameFolder::Write("defrag", "a file");
    m_dlg.Run({[&](HWND dialog) {
        Click(dialog, IDC_START_MAP);
        EXPECT_TRUE(WaitDispatching([] { return ServerLog().size() == 1; }));
        EXPECT_NE(StatusText(dialog, 1).find("- Kivo could not write its file into "), std::string::npos)
            << StatusText(dialog, 1);
        EXPECT_NE(StatusText(dialog, 1).find(": picks go to the clipboard"), std::string::npos);
        Click(dialog, IDC_GENERATE_MAP);
        EXPECT_EQ(ClipboardText(), SelectedEntry(dialog));
        EXPECT_NE(StatusText(dialog, 1).find("no game of Kivo's runs a map"), std::string::npos);
    }});
    GameFolder::Remove("defrag");
}

}  // namespace
