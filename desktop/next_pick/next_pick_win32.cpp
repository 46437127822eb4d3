// `Kivo.exe --next` on Windows: the asking side posts the hot key's message to Kivo's dialog.
// A window message needs no listener of its own: the dialog's message loop takes it as it
// takes the hot key, also while a game keeps hot keys from reaching other programs. The
// dialog is marked by a window property, which the asking side looks for. Windows keeps
// each session's windows on desktops of its own and EnumWindows lists only the caller's
// desktop: another user's Kivo is out of reach, and nothing listens beyond this machine.
#include "desktop/next_pick/next_pick.h"

namespace {

const char kProperty[] = "org.kivo_launcher.kivo.next";

// The window of this desktop that listens for picks, and its hot key's id; null when none does.
HWND Listener(INT_PTR* id)
{
    struct Found {
        HWND hwnd;
        INT_PTR id;
    } found{nullptr, 0};
    EnumWindows(
        [](HWND hwnd, LPARAM into) -> BOOL {
            auto* f = reinterpret_cast<Found*>(into);
            if (HANDLE mark = GetPropA(hwnd, kProperty); mark != nullptr) {
                *f = {hwnd, reinterpret_cast<INT_PTR>(mark)};
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    if (id != nullptr)
        *id = found.id;
    return found.hwnd;
}

}  // namespace

// The mark on the dialog, taken off before the window goes, as Windows asks of each property.
struct PickListener::Impl {
    HWND hwnd;
};

PickListener::PickListener(HWND hwnd, int id)
{
    if (id == 0 || Listener(nullptr) != nullptr)
        return;  // a mark of 0 would be no mark; another copy answers already
    if (SetPropA(hwnd, kProperty, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(id))))
        m_impl = std::make_unique<Impl>(Impl{hwnd});
}

PickListener::~PickListener()
{
    if (m_impl != nullptr)
        RemovePropA(m_impl->hwnd, kProperty);
}

bool AskForPick(std::string& why)
{
    INT_PTR id = 0;
    const HWND kivo = Listener(&id);
    if (kivo == nullptr) {
        why = "no Kivo runs on this desktop";
        return false;
    }
    if (!PostMessageA(kivo, WM_HOTKEY, static_cast<WPARAM>(id), 0)) {
        why = "the Kivo running cannot be reached (it runs with more rights than this command)";
        return false;
    }
    return true;
}
