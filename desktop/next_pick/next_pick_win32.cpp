// `Kivo.exe --next` on Windows: the asking side sends WM_NEXT_PICK to Kivo's dialog
// and reads the answer in its result.
// A window message needs no listener of its own: the dialog's message loop takes it as it
// takes the hot key, also while a game keeps hot keys from reaching other programs. The
// dialog is marked by a window property, which the asking side looks for. Windows keeps
// each session's windows on desktops of its own and EnumWindows lists only the caller's
// desktop: another user's Kivo is out of reach, and nothing listens beyond this machine.
// Another user's program on this desktop (started with "Run as") could mark a window of
// its own: a window of a process of this user's is asked first, another user's never.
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

// The user a process runs as (its token's TOKEN_USER); empty when it cannot be read.
std::vector<BYTE> UserOf(HANDLE process)
{
    std::vector<BYTE> user;
    HANDLE token = nullptr;
    if (process == nullptr || !OpenProcessToken(process, TOKEN_QUERY, &token))
        return user;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user.resize(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, user.data(), size, &size))
        user.clear();
    CloseHandle(token);
    return user;
}

enum class Whose { kThisUser, kAnotherUser, kUnknown };

// Whose the window's process is. Another user's, or this user's run with more rights,
// often cannot be looked at: unknown.
Whose WhoseWindow(HWND hwnd)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    const std::vector<BYTE> theirs = UserOf(process);
    if (process != nullptr)
        CloseHandle(process);
    const std::vector<BYTE> ours = UserOf(GetCurrentProcess());
    if (theirs.empty() || ours.empty())
        return Whose::kUnknown;
    return EqualSid(reinterpret_cast<const TOKEN_USER*>(theirs.data())->User.Sid,
                    reinterpret_cast<const TOKEN_USER*>(ours.data())->User.Sid)
               ? Whose::kThisUser
               : Whose::kAnotherUser;
}

// The marked window of this desktop that listens for picks, and its hot key's id; null
// when none does. A window of this user's comes first; `unknown`: else one whose user
// cannot be read (asked, it says why it cannot be reached), never another user's.
HWND Listener(bool unknown, INT_PTR* id = nullptr)
{
    struct Found {
        HWND hwnd = nullptr;
        INT_PTR id = 0;
    };
    struct {
        Found ours;
        Found unknown;
    } found;
    EnumWindows(
        [](HWND hwnd, LPARAM into) -> BOOL {
            auto* f = reinterpret_cast<decltype(found)*>(into);
            HANDLE mark = GetPropA(hwnd, kProperty);
            if (mark == nullptr)
                return TRUE;
            const Whose whose = WhoseWindow(hwnd);
            if (whose == Whose::kThisUser)
                f->ours = {hwnd, reinterpret_cast<INT_PTR>(mark)};
            else if (whose == Whose::kUnknown && f->unknown.hwnd == nullptr)
                f->unknown = {hwnd, reinterpret_cast<INT_PTR>(mark)};
            return f->ours.hwnd == nullptr;
        },
        reinterpret_cast<LPARAM>(&found));
    const Found& chosen = found.ours.hwnd != nullptr || !unknown ? found.ours : found.unknown;
    if (id != nullptr)
        *id = chosen.id;
    return chosen.hwnd;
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
        marked = Listener(false) == nullptr &&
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
    const HWND kivo = Listener(true, &id);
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
