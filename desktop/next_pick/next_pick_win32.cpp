// `Kivo.exe --next` on Windows: the asking side sends WM_NEXT_PICK to Kivo's dialog
// and reads the answer in its result.
// A window message needs no listener of its own: the dialog's message loop takes it as it
// takes the hot key, also while a game keeps hot keys from reaching other programs. The
// dialog is marked by a window property, which the asking side looks for. Windows keeps
// each session's windows on desktops of its own and EnumWindows lists only the caller's
// desktop: another user's Kivo is out of reach, and nothing listens beyond this machine.
#include "desktop/next_pick/next_pick.h"

namespace {

const char kProperty[] = "org.kivo_launcher.kivo.next";
// How long the asking side waits for the pick: a pass may run maplist.bat.
constexpr UINT kAnswerWaitMs = 10 * 60 * 1000;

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
    // Sent, so that the answer says whether a pick was made; a pass that runs maplist.bat
    // lasts as long as it does, which the player may cancel in its window.
    DWORD_PTR answer = PICK_HELD;
    if (!SendMessageTimeoutA(kivo, WM_NEXT_PICK, static_cast<WPARAM>(id), 0, SMTO_ABORTIFHUNG, kAnswerWaitMs,
                             &answer)) {
        why = GetLastError() == ERROR_ACCESS_DENIED
                  ? "the Kivo running cannot be reached (it runs with more rights than this command)"
                  : "the Kivo running did not answer";
        return false;
    }
    if (const char* notPicked = WhyNoPick(static_cast<LRESULT>(answer)); notPicked != nullptr) {
        why = notPicked;
        return false;
    }
    return true;
}
