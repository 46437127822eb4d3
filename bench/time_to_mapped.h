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
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

using Clock = std::chrono::steady_clock;

inline xcb_atom_t Atom(xcb_connection_t* x, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(reply);
    return atom;
}

// Waits for the window to answer a window manager's ping (its program's event loop
// has run): false when the display went first.
inline bool Answers(xcb_connection_t* x, xcb_window_t window)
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

struct Run {
    double ms;         // negative when no window was mapped
    double peakBytes;  // the program's largest resident set
};

// From the start of `program` in `folder` to the first window mapped on the
// display, and with `answering` until that window has then answered pings for half
// a second; the program is ended afterwards.
inline Run TimeToMapped(xcb_connection_t* x, const std::string& program, const std::filesystem::path& folder,
                        bool answering = false)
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

// Watches the display for windows being mapped, and for pings answered to the root;
// null when there is no display.
inline xcb_connection_t* WatchDisplay()
{
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x))
        return nullptr;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);
    return x;
}

}  // namespace bench
