// Picks asked for from outside (next_pick.cpp): what the window code needs of them.
#pragma once

#include "platform/winapi.h"

namespace kivo_qt {

// A window's listening for `kivo --next` ends when the window is destroyed.
void StopListeningForPicks(HWND hwnd);

}  // namespace kivo_qt
