// Start-up of the platform (startup.cpp): what the other files ask of it.
#pragma once

namespace kivo_qt {

// Whether a session bus is there to be had: asking Qt for the bus without one would
// have D-Bus start a private one through the X server.
bool HasSessionBus();

}  // namespace kivo_qt
