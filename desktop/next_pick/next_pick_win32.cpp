// `Kivo.exe --next` on Windows: the asking side sends WM_NEXT_PICK to Kivo's dialog
// and reads the answer in its result.
// A window message needs no listener of its own: the dialog's message loop takes it as it
// takes the hot key, also while a game keeps hot keys from reaching other programs. The
// dialog is marked by a window property, which the asking side looks for. Windows keeps
// each session's windows on desktops of its own and EnumWindows lists only the caller's
// desktop: another user's Kivo is out of reach, and nothing listens beyond this machine.
// Another user's program on this desktop (started with "Run as") could mark a window of
// its own: only a window of a process of this user's is asked.
// A second copy of Kivo marks its dialog once the first's mark has gone, looking for it
// twice a second while another copy is marked: Windows says nothing when a window of
// another program goes. Each look is a walk over the desktop's windows, made only then.
#include "desktop/next_pick/next_pick.h"

#include <memory>
#include <vector>

namespace {

const char kProperty[] = "org.kivo_launcher.kivo.next";
// How long the asking side waits for the pick: a pass may run maplist.bat.
constexpr UINT kAnswerWaitMs = 10 * 60 * 1000;
constexpr UINT kRetryMs = 500;

// The user a process runs as, in `sid` (a buffer of the token's); false when it cannot be read.
bool UserOf(HANDLE process, std::vector<BYTE>& user)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        return false;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user.resize(size);
    const bool read = size != 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size);
    CloseHandle(token);
    return read;
}

// Whether the window's process runs as the user this one runs as.
bool OfThisUser(HWND hwnd)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr)
        return false;
    std::vector<BYTE> theirs;
    std::vector<BYTE> ours;
    const bool read = UserOf(process, theirs) && UserOf(GetCurrentProcess(), ours);
    CloseHandle(process);
    return read && EqualSid(reinterpret_cast<TOKEN_USER*>(theirs.data())->User.Sid,
                            reinterpret_cast<TOKEN_USER*>(ours.data())->User.Sid);
}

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
            if (HANDLE mark = GetPropA(hwnd, kProperty); mark != nullptr && OfThisUser(hwnd)) {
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

// The mark on the dialog, taken off before the window goes, as Windows asks of each
// property; until it is there, the timer that looks for the other copy's.
struct PickListener::Impl {
    HWND hwnd;
    int id;
    bool marked = false;

    // Marks the dialog unless another copy's is marked; false when it did not.
    bool Mark()
    {
        marked = Listener(nullptr) == nullptr &&
                 SetPropA(hwnd, kProperty, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(id)));
        return marked;
    }
    // The timer's id is the listener it marks for.
    static void CALLBACK Retry(HWND, UINT, UINT_PTR timer, DWORD)
    {
        auto* self = reinterpret_cast<Impl*>(timer);
        if (self->Mark())
            KillTimer(self->hwnd, timer);
    }
};

PickListener::PickListener(HWND hwnd, int id)
{
    if (id == 0 || hwnd == nullptr)
        return;  // a mark of 0 would be no mark
    m_impl = std::make_unique<Impl>(Impl{hwnd, id});
    if (!m_impl->Mark())  // another copy answers already
        SetTimer(hwnd, reinterpret_cast<UINT_PTR>(m_impl.get()), kRetryMs, &Impl::Retry);
}

PickListener::~PickListener()
{
    if (m_impl == nullptr)
        return;
    if (m_impl->marked)
        RemovePropA(m_impl->hwnd, kProperty);
    else
        KillTimer(m_impl->hwnd, reinterpret_cast<UINT_PTR>(m_impl.get()));
}

bool PickListener::Listening() const { return m_impl != nullptr && m_impl->marked; }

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
