// Start-up of the platform (startup.cpp): what the other files, and the desktop's
// services on Linux, ask of it.
#pragma once

#include <cstdlib>

namespace kivo_qt {

// Whether a session bus is there to be had: asking Qt for the bus without one would
// have D-Bus start a private one through the X server.
bool HasSessionBus();

// Whether Kivo runs on a Wayland desktop (WAYLAND_DISPLAY names it), its window on XWayland.
inline bool OnWaylandDesktop()
{
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return wayland != nullptr && *wayland != '\0';
}

}  // namespace kivo_qt
