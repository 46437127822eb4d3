// Start-up on X11: from starting a program to its window being mapped, Kivo in a
// game folder of 20,000 maps (or MAPS) against a bare Qt dialog with the same
// controls (startup_baseline), started in turns on the same display; medians, their
// ratio and Kivo's peak memory. Both run with the session bus disabled, so that
// neither waits for one to be started.
// Usage: startup_bench KIVO BASELINE [RUNS [MAPS]]; needs DISPLAY and no other program mapping windows.
#include <xcb/xcb.h>

#include <fcntl.h>
#include <spawn.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    double ms;         // negative when no window was mapped
    double peakBytes;  // the program's largest resident set
};

// From the start of `program` in `folder` to the first window mapped on the
// display; the program is ended afterwards.
Run TimeToMapped(xcb_connection_t* x, const std::string& program, const fs::path& folder)
{
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    pid_t pid = 0;
    const Clock::time_point start = Clock::now();
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    const int started = posix_spawn(&pid, program.c_str(), &quiet, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&quiet);
    fs::current_path(previous);
    if (started != 0)
        return {-1, 0};
    double ms = -1;
    while (xcb_generic_event_t* event = xcb_wait_for_event(x)) {
        const bool mapped = (event->response_type & 0x7F) == XCB_MAP_NOTIFY;
        free(event);
        if (mapped) {
            ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            break;
        }
    }
    kill(pid, SIGTERM);
    struct rusage usage {};
    wait4(pid, nullptr, 0, &usage);
    // Let the server's notices of the window going pass before the next run.
    free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(x))
        free(event);
    return {ms, usage.ru_maxrss * 1024.0};
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: startup_bench KIVO BASELINE [RUNS]\n");
        return 2;
    }
    const int runs = argc > 3 ? std::atoi(argv[3]) : 15;
    const int maps = argc > 4 ? std::atoi(argv[4]) : 20000;
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "startup_bench: no X display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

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

    std::vector<double> kivo, bare, kivoPeak, barePeak;
    for (int i = 0; i < runs; ++i) {
        const Run k = TimeToMapped(x, argv[1], folder);
        const Run b = TimeToMapped(x, argv[2], folder);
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
    std::printf("  Kivo with %7d maps   %7.1f ms   peak memory %6.1f MB\n", maps, k, Median(kivoPeak) / 1e6);
    std::printf("  bare Qt dialog          %7.1f ms   peak memory %6.1f MB\n", b, Median(barePeak) / 1e6);
    std::printf("  ratio                   %7.2f\n", k / b);
    return k > 0 && b > 0 ? 0 : 1;
}
