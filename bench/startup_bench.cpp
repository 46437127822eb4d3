// Start-up on X11: from starting a program to its window being mapped, Kivo in a
// game folder of 20,000 maps (or MAPS) against a bare Qt dialog with the same
// controls (startup_baseline), started in turns on the same display; medians, their
// ratio and Kivo's peak memory. Both run with the session bus disabled, so that
// neither waits for one to be started.
// Usage: startup_bench KIVO BASELINE [RUNS [MAPS [KIVO_NAME BASELINE_NAME]]]; with the
// names (two other programs than Kivo and the bare dialog, such as Kivo on two desktops,
// run on the session bus they are given), until the mapped window has answered pings for
// half a second. Needs DISPLAY and no other program mapping windows.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/time_to_mapped.h"

namespace fs = std::filesystem;

using bench::Median;
using bench::Run;
using bench::TimeToMapped;

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: startup_bench KIVO BASELINE [RUNS]\n");
        return 2;
    }
    const int runs = argc > 3 ? std::atoi(argv[3]) : 15;
    const int maps = argc > 4 ? std::atoi(argv[4]) : 20000;
    const bool named = argc > 6;
    if (!named)
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    xcb_connection_t* x = bench::WatchDisplay();
    if (x == nullptr) {
        std::fprintf(stderr, "startup_bench: no X display\n");
        return 1;
    }

    const fs::path folder = fs::temp_directory_path() / ("kivo-startup-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    if (std::FILE* list = std::fopen((folder / "maplistdf.txt").c_str(), "wb")) {
        unsigned seed = 5;
        for (int i = 0; i < maps; ++i) {
            seed = seed * 1103515245u + 12345u;
            std::fprintf(list, "maps/%cmap%u_%d.bsp\r\n", 'a' + (seed >> 16) % 26, seed % 1000003, i);
        }
        std::fclose(list);
    }
    // A list as a player's is, written well before Kivo starts: the file's times then
    // vouch for what Kivo read ahead.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));

    std::vector<double> kivo, bare, kivoPeak, barePeak;
    for (int i = 0; i < runs; ++i) {
        const Run k = TimeToMapped(x, argv[1], folder, named);
        const Run b = TimeToMapped(x, argv[2], folder, named);
        kivo.push_back(k.ms);
        kivoPeak.push_back(k.peakBytes);
        bare.push_back(b.ms);
        barePeak.push_back(b.peakBytes);
    }
    fs::remove_all(folder);
    xcb_disconnect(x);
    const double k = Median(kivo);
    const double b = Median(bare);
    std::printf("start-up to the mapped window, medians of %d runs:\n", runs);
    if (named) {
        std::printf("  %-40s %7.1f ms\n  %-40s %7.1f ms\n  %-40s %7.2f\n", argv[5], k, argv[6], b, "ratio", k / b);
        return k > 0 && b > 0 ? 0 : 1;
    }
    std::printf("  Kivo with %7d maps   %7.1f ms   peak memory %6.1f MB\n", maps, k, Median(kivoPeak) / 1e6);
    std::printf("  bare Qt dialog          %7.1f ms   peak memory %6.1f MB\n", b, Median(barePeak) / 1e6);
    std::printf("  ratio                   %7.2f\n", k / b);
    return k > 0 && b > 0 ? 0 : 1;
}
