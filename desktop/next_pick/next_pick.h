// A pick asked for from outside: `kivo --next` (Kivo.exe --next), bound to a key in the
// desktop's own settings where no global hot key reaches Kivo. The listening side is an
// object the window holds (next_pick_posix.cpp: a Unix socket; next_pick_win32.cpp: a
// window property); the asking side is AskForPick.
#pragma once

#include <memory>
#include <string>

#include "platform/winapi.h"

// How an ask reaches the window: wParam is the listener's id. The window answers with
// one of PickAnswer, which the asking side is told.
constexpr UINT WM_NEXT_PICK = WM_APP + 0x313;  // after WM_HOTKEY_STATE's

// What the window answers to WM_NEXT_PICK.
enum PickAnswer : LRESULT {
    PICK_HELD = 0,  // no pass ran: a window of Kivo's is open over the dialog (what a window with no answer gives)
    PICK_MADE = 1,
    PICK_NO_MAP = 2,  // the pass ran and found no map to pick
};

// Why `answer` is no pick, as `kivo --next` says it; null for a pick.
inline const char* WhyNoPick(LRESULT answer)
{
    switch (answer) {
    case PICK_MADE:
        return nullptr;
    case PICK_NO_MAP:
        return "no pick was made: the Kivo running has no map to pick";
    default:
        return "no pick was made: a window of the Kivo running is open (a message or maplist.bat's progress)";
    }
}

// While it lives, each ask of this user on this display (on Windows, this desktop)
// reaches `hwnd` as WM_NEXT_PICK with `id`, and is answered with its result. Listens
// not while another copy of Kivo listens (it does once that copy ends), nor when the
// window is on no display.
class PickListener {
public:
    PickListener(HWND hwnd, int id);
    ~PickListener();
    PickListener(const PickListener&) = delete;
    PickListener& operator=(const PickListener&) = delete;

    // Whether asks reach this window now; a second copy of Kivo listens once the first ends.
    bool Listening() const;

    struct Impl;  // each system's own

private:
    std::unique_ptr<Impl> m_impl;
};

// Asks the running Kivo of this user and display for a pick: true once it made one,
// false with the reason in `why`.
bool AskForPick(std::string& why);
