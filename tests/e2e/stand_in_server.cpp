// The game as Start Map starts it under Wine, where Debian's packages build no Windows
// id Tech 3 server: a server on loopback that speaks the engine's protocol
// (tests/unit/stand_in_game.h). In its working folder (the game folder) it writes each
// map it runs to server.log, presses the in-game key (vstr kivo_next) each time a file
// named "press" appears, and ends when a file named "quit" appears, or after two minutes.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/unit/stand_in_game.h"

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    StandInGame game(fs::current_path(), std::vector<std::string>(argv + 1, argv + argc));
    std::ofstream(fs::current_path() / "server.log") << "start " << game.Map() << "\n";
    size_t written = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    std::error_code ec;
    while (!fs::exists("quit", ec) && std::chrono::steady_clock::now() < deadline) {
        if (fs::remove("press", ec))
            game.PressKey();
        const std::vector<std::string> loads = game.Loads();
        if (loads.size() > written) {
            std::ofstream log(fs::current_path() / "server.log", std::ios::app);
            for (; written < loads.size(); ++written)
                log << loads[written] << "\n";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}
