// A pick asked for from outside: `kivo --next` (Kivo.exe --next), bound to a key in the
// desktop's own settings where no global hot key reaches Kivo. The listening side is an
// object the window holds (next_pick_posix.cpp: a Unix socket; next_pick_win32.cpp: a
// window property); the asking side is AskForPick.
#pragma once

#include <memory>
#include <string>

#include "platform/winapi.h"

// While it lives, each ask of this user on this display (on Windows, this desktop)
// reaches `hwnd` as WM_HOTKEY with `id`, as the hot key would. Listens not when
// another copy of Kivo listens already, or the window is on no display.
class PickListener {
public:
    PickListener(HWND hwnd, int id);
    ~PickListener();
    PickListener(const PickListener&) = delete;
    PickListener& operator=(const PickListener&) = delete;

    bool Listening() const { return m_impl != nullptr; }

    struct Impl;  // each system's own

private:
    std::unique_ptr<Impl> m_impl;
};

// Asks the running Kivo of this user and display for a pick: true once it was asked,
// false with the reason in `why`.
bool AskForPick(std::string& why);
