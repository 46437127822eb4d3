// "Load picks in the game": from the pick handed to the game link to the game having
// the map command (a stand-in that speaks the engine's protocol and runs Kivo's file
// as the engine does), against a bare UDP round trip on loopback measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "game/game_link.h"
#include "game/rcon.h"
#include "game/system.h"
#include "launch/launch.h"
#include "tests/unit/stand_in_game.h"
#include "tests/unit/temp_file.h"

namespace {
using Clock = std::chrono::steady_clock;

// What echoes each datagram back, on a thread of its own: the bare round trip's far end.
class Echo {
public:
    Echo()
        : m_thread([this] {
            std::string bytes;
            uint16_t from = 0;
            while (!m_stop)
                if (m_socket.Receive(20, bytes, from))
                    m_socket.Send(from, bytes);
        })
    {
    }
    ~Echo()
    {
        m_stop = true;
        m_thread.join();
    }
    uint16_t Port() const { return m_port; }

private:
    uint16_t m_port = FreeUdpPort();
    LoopbackSocket m_socket{m_port};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void BM_BareRoundTrip(benchmark::State& state)
{
    Echo echo;
    LoopbackSocket socket;
    std::string bytes;
    uint16_t from = 0;
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        socket.Send(echo.Port(), RconPacket("0123456789abcdef0123456789abcdef", "exec kivo-load-0123"));
        socket.Receive(1000, bytes, from);
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        state.SetIterationTime(times.back());
    }
    std::sort(times.begin(), times.end());
    state.counters["median_us"] = times[times.size() / 2] * 1e6;
}
BENCHMARK(BM_BareRoundTrip)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_PickToEngine(benchmark::State& state)
{
    const std::filesystem::path folder = NewTempFolder("kivo-bench-");
    std::atomic<int> answered{0};
    {
        GameLink link(folder, [&](GameLink::Event event) { answered += event == GameLink::kGameAnswered; });
        std::vector<std::string> arguments;
        GameArguments(1, 0, "start", arguments);
        std::string problem;
        link.PrepareStart(arguments, problem);
        StandInGame game(folder, arguments);
        StandInGame::WaitFor([&] { return answered > 0; });
        int n = 0;
        std::vector<double> times;
        for (auto _ : state) {
            // The engine takes one more packet a second after its first ten, and the watcher asks
            // every second and a half: a pick now and then never waits for the limit.
            std::this_thread::sleep_for(std::chrono::milliseconds(3000));
            const std::string map = "map" + std::to_string(n++);
            std::string lines;
            LoadCommands(1, 0, map, lines);
            const auto start = Clock::now();
            link.Load(map, lines);
            StandInGame::WaitFor([&] { return game.Map() == map; }, 10);
            times.push_back(std::chrono::duration<double>(game.LastLoadTime() - start).count());
            state.SetIterationTime(times.back());
        }
        std::sort(times.begin(), times.end());
        state.counters["median_us"] = times[times.size() / 2] * 1e6;
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_PickToEngine)->UseManualTime()->Iterations(12)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
