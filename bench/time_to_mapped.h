// Start-up on X11 as the start-up benchmarks measure it: from starting a program in a
// folder to its first window being mapped.
#pragma once

#include <xcb/xcb.h>

#include <fcntl.h>
#include <spawn.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

using Clock = std::chrono::steady_clock;

struct Run {
    double ms;         // negative when no window was mapped
    double peakBytes;  // the program's largest resident set
};

// From the start of `program` in `folder` to the first window mapped on the
// display; the program is ended afterwards.
inline Run TimeToMapped(xcb_connection_t* x, const std::string& program, const std::filesystem::path& folder)
{
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    pid_t pid = 0;
    const Clock::time_point start = Clock::now();
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    const int started = posix_spawn(&pid, program.c_str(), &quiet, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&quiet);
    std::filesystem::current_path(previous);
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

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Watches the display for windows being mapped; null when there is no display. The
// programs measured run with the session bus disabled, so that none waits for one
// to be started.
inline xcb_connection_t* WatchDisplay()
{
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x))
        return nullptr;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);
    return x;
}

}  // namespace bench
