// Start-up on X11: from starting a program to its window being mapped, Kivo in a
// game folder of 20,000 maps against a bare Qt dialog with the same controls
// (startup_baseline), started in turns on the same display; medians and their ratio.
// Usage: startup_bench KIVO BASELINE [RUNS [MAPS [KIVO_NAME BASELINE_NAME]]]; with the
// names (two other programs than Kivo and the bare dialog, such as Kivo on two desktops),
// until the mapped window has answered pings for half a second. Needs DISPLAY and no other program mapping windows.
#include <xcb/xcb.h>

#include <fcntl.h>
#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

xcb_atom_t Atom(xcb_connection_t* x, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(reply);
    return atom;
}

// Waits for the window to answer a window manager's ping (its program's event loop
// has run): false when the display went first.
bool Answers(xcb_connection_t* x, xcb_window_t window)
{
    static const xcb_atom_t protocols = Atom(x, "WM_PROTOCOLS");
    static const xcb_atom_t ping = Atom(x, "_NET_WM_PING");
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = protocols;
    message.data.data32[0] = ping;
    message.data.data32[2] = window;
    xcb_send_event(x, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(x);
    while (xcb_generic_event_t* event = xcb_wait_for_event(x)) {
        const auto* answer = reinterpret_cast<xcb_client_message_event_t*>(event);
        const bool pong = (event->response_type & 0x7F) == XCB_CLIENT_MESSAGE && answer->data.data32[0] == ping;
        free(event);
        if (pong)
            return true;
    }
    return false;
}

// Milliseconds from the start of `program` in `folder` to the first window mapped
// on the display, and with `answering` until that window has then answered pings
// for half a second; the program is ended afterwards. Negative when none was mapped.
double TimeToMapped(xcb_connection_t* x, const std::string& program, const fs::path& folder, bool answering)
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
        return -1;
    double ms = -1;
    while (xcb_generic_event_t* event = xcb_wait_for_event(x)) {
        const bool mapped = (event->response_type & 0x7F) == XCB_MAP_NOTIFY;
        const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
        free(event);
        if (mapped) {
            // A window that freezes soon after it shows is not started: it is pinged
            // until it has answered through its first half second.
            const Clock::time_point shown = Clock::now();
            bool answers = true;
            while (answering && answers && Clock::now() - shown < std::chrono::milliseconds(500))
                answers = Answers(x, window);
            if (answers)
                ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            break;
        }
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    // Let the server's notices of the window going pass before the next run.
    free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(x))
        free(event);
    return ms;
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
    const bool named = argc > 6;
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "startup_bench: no X display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    // Structure notices of the root too: a window answers a ping by sending it there.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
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

    std::vector<double> kivo, bare;
    for (int i = 0; i < runs; ++i) {
        kivo.push_back(TimeToMapped(x, argv[1], folder, named));
        bare.push_back(TimeToMapped(x, argv[2], folder, named));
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
    std::printf("  Kivo with %6d maps    %7.1f ms\n", maps, k);
    std::printf("  bare Qt dialog          %7.1f ms\n", b);
    std::printf("  ratio                   %7.2f   (goal: at most 1.6)\n", k / b);
    return k > 0 && b > 0 ? 0 : 1;
}
