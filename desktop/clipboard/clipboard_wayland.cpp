// Kivo and a Wayland desktop's clipboard. Kivo's window lives on X11 (XWayland),
// and a Wayland desktop passes an X11 program's clipboard on to its native
// windows only while an X11 window has the focus; a pick made by the hot key
// while the game (a native Wayland window) has it would never reach the game.
// So where the desktop offers its clipboard-manager protocol (data control:
// KDE Plasma, wlroots desktops), Kivo puts its text there as well, but only
// where XWayland does not carry it there itself (while an X11 window has the
// focus it does). Both at once is no harmless double: on a wlroots desktop
// (sway) XWayland, still fetching Kivo's X11 text, takes the desktop's selection
// that Kivo's own text just took and ends up reading from itself, which fills
// the desktop with pipes and leaves both clipboards empty. So Kivo's X11 text
// carries a type of its own (kCarriedType), and Kivo offers its text here only
// when that text has not come back through XWayland soon after. The only file
// that speaks Wayland.
#include <QCoreApplication>
#include <QString>

#include <wayland-client.h>

#include "data-control-client-protocol.h"  // made from the protocol's description at build time

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "desktop/clipboard/clipboard_wayland.h"
#include "platform/qt/startup.h"
#include "platform/tell_player.h"
#include "platform/unique_fd_posix.h"
#include "platform/unique_owner.h"

namespace {

// A Wayland object of Kivo's, given back by `Destroy` when its owner goes.
template <typename T, void (*Destroy)(T*)>
struct WaylandTraits {
    using Value = T*;
    static constexpr T* kNone = nullptr;
    static bool Valid(T* object) { return object != nullptr; }
    static void Close(T* object) { Destroy(object); }
};
template <typename T, void (*Destroy)(T*)>
using WaylandOwner = UniqueOwner<WaylandTraits<T, Destroy>>;

using Display = WaylandOwner<wl_display, wl_display_disconnect>;
using Registry = WaylandOwner<wl_registry, wl_registry_destroy>;
using Seat = WaylandOwner<wl_seat, wl_seat_destroy>;
using DataManager = WaylandOwner<zwlr_data_control_manager_v1, zwlr_data_control_manager_v1_destroy>;
using DataDevice = WaylandOwner<zwlr_data_control_device_v1, zwlr_data_control_device_v1_destroy>;
using DataSource = WaylandOwner<zwlr_data_control_source_v1, zwlr_data_control_source_v1_destroy>;
using DataOffer = WaylandOwner<zwlr_data_control_offer_v1, zwlr_data_control_offer_v1_destroy>;

// How long Kivo waits for XWayland to carry its X11 text to the desktop before it
// offers the text itself; XWayland, when it does, takes a few milliseconds.
constexpr std::chrono::milliseconds kCarryWait{1000};
// The address that marks an offer of Kivo's own text come back through XWayland.
char g_carriedTag;

// The text types that programs ask for, from the newest convention to the oldest.
const char* const kTextTypes[] = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "STRING", "TEXT"};

// All of Kivo's Wayland work happens on a thread of its own, which also serves
// the text to the programs that paste it: Qt's X11 clipboard may wait on the
// desktop, and the desktop on Kivo's text, while the dialog's thread is busy.
class WaylandClipboard {
public:
    ~WaylandClipboard()
    {
        if (m_thread.joinable()) {
            Wake(true);
            m_thread.join();
        }
    }

    // Connects to the desktop that WAYLAND_DISPLAY names; null when that worked, else why not.
    const char* Connect()
    {
        m_display.reset(wl_display_connect(nullptr));
        if (!m_display)
            return "cannot connect to it";
        m_registry.reset(wl_display_get_registry(m_display.get()));
        static const wl_registry_listener listener = {Global, [](void*, wl_registry*, uint32_t) {}};
        wl_registry_add_listener(m_registry.get(), &listener, this);
        if (wl_display_roundtrip(m_display.get()) < 0)
            return "the desktop broke the connection";
        if (!m_manager || !m_seat)
            return "the desktop offers no clipboard-manager protocol";
        m_device.reset(zwlr_data_control_manager_v1_get_data_device(m_manager.get(), m_seat.get()));
        static const zwlr_data_control_device_v1_listener deviceEvents = {
            [](void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) { WatchOffer(offer); },
            [](void* self, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
                static_cast<WaylandClipboard*>(self)->Selected(0, offer);
            },
            [](void* self, zwlr_data_control_device_v1*) { static_cast<WaylandClipboard*>(self)->SetLost(); },
            [](void* self, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
                static_cast<WaylandClipboard*>(self)->Selected(1, offer);
            },
        };
        zwlr_data_control_device_v1_add_listener(m_device.get(), &deviceEvents, this);
        int wake[2];
        if (wl_display_roundtrip(m_display.get()) < 0 || pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
            return "the desktop broke the connection";
        m_wakeRead.reset(wake[0]);
        m_wakeWrite.reset(wake[1]);
        m_thread = std::thread([this] { Run(); });
        return nullptr;
    }

    // Offers `text` as the desktop's clipboard and primary selection, unless XWayland
    // carries it there: `x11Changed` says that Kivo just put it on the X11 selections.
    // False once the desktop is gone.
    bool Offer(const QString& text, bool x11Changed)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_lost)
                return false;
            m_pending = text;
            m_hasPending = true;
            m_pendingFromX11 = m_pendingFromX11 || x11Changed;
        }
        Wake(false);
        return true;
    }

private:
    void Wake(bool stop)
    {
        const char byte = stop ? 'q' : 'o';
        [[maybe_unused]] const ssize_t n = write(m_wakeWrite.get(), &byte, 1);
    }

    void Run()
    {
        for (;;) {
            wl_display* display = m_display.get();
            while (wl_display_prepare_read(display) != 0)
                wl_display_dispatch_pending(display);
            wl_display_flush(display);
            pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {m_wakeRead.get(), POLLIN, 0}};
            if (poll(fds, 2, WaitLeft()) < 0 && errno != EINTR) {
                wl_display_cancel_read(display);
                break;
            }
            // A desktop that hangs up shows as an error here, not as a busy loop.
            if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                if (wl_display_read_events(display) < 0)
                    break;
            } else {
                wl_display_cancel_read(display);
            }
            if (wl_display_dispatch_pending(display) < 0)
                break;
            if ((fds[1].revents & POLLIN) != 0) {
                char bytes[64];
                const ssize_t n = read(m_wakeRead.get(), bytes, sizeof bytes);
                if (n > 0 && std::memchr(bytes, 'q', static_cast<size_t>(n)) != nullptr)
                    return;
                SetPending();
            }
            OfferUncarried();
        }
        SetLost();  // the desktop went away or broke the connection
    }

    void SetLost()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lost = true;
    }

    static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
    {
        auto* self = static_cast<WaylandClipboard*>(data);
        // Version 2 at most (the primary selection too): the listeners know no later events.
        if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0 && !self->m_manager) {
            self->m_manager.reset(static_cast<zwlr_data_control_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, version < 2 ? version : 2)));
        } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->m_seat) {
            self->m_seat.reset(static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1)));
        }
    }

    // Notes whether a new offer holds Kivo's own text, come back through XWayland.
    static void WatchOffer(zwlr_data_control_offer_v1* offer)
    {
        static const zwlr_data_control_offer_v1_listener offerEvents = {
            [](void*, zwlr_data_control_offer_v1* offer, const char* type) {
                if (std::strcmp(type, kivo_desktop::kCarriedType) == 0)
                    zwlr_data_control_offer_v1_set_user_data(offer, &g_carriedTag);
            },
        };
        zwlr_data_control_offer_v1_add_listener(offer, &offerEvents, nullptr);
    }

    // The desktop's clipboard (slot 0) or primary selection (1) changed to `offer`.
    void Selected(int slot, zwlr_data_control_offer_v1* offer)
    {
        const DataOffer held(offer);  // Kivo reads no other program's text
        m_carried[slot] = offer != nullptr && zwlr_data_control_offer_v1_get_user_data(offer) == &g_carriedTag;
        if (m_carried[slot])
            m_awaiting[slot] = false;  // XWayland brought it: nothing for Kivo to offer
    }

    // Milliseconds until Kivo offers a text that XWayland has not carried; -1: none waits.
    int WaitLeft() const
    {
        if (!m_awaiting[0] && !m_awaiting[1])
            return -1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - std::chrono::steady_clock::now());
        return left.count() > 0 ? static_cast<int>(left.count()) + 1 : 0;
    }

    void OfferUncarried()
    {
        if (WaitLeft() != 0)
            return;
        for (int slot = 0; slot < 2; ++slot) {
            if (m_awaiting[slot])
                SetSelection(slot);
            m_awaiting[slot] = false;
        }
    }

    void SetPending()
    {
        bool fromX11 = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_hasPending)
                return;
            fromX11 = m_pendingFromX11;
            m_hasPending = m_pendingFromX11 = false;
            m_text = m_pending;
        }
        const int selections = zwlr_data_control_device_v1_get_version(m_device.get()) >= 2 ? 2 : 1;
        for (int slot = 0; slot < selections; ++slot) {
            if (fromX11) {
                // A new X11 text: XWayland may bring it; Kivo offers it if not.
                m_awaiting[slot] = true;
                m_carried[slot] = false;
                m_deadline = std::chrono::steady_clock::now() + kCarryWait;
            } else if (!m_awaiting[slot] && !m_carried[slot] && !m_sources[slot]) {
                SetSelection(slot);  // the same text again, and the desktop holds it no more
            }
        }
    }

    void SetSelection(int slot)
    {
        zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(m_manager.get());
        static const zwlr_data_control_source_v1_listener sourceEvents = {
            [](void* self, zwlr_data_control_source_v1*, const char* type, int32_t fd) {
                static_cast<WaylandClipboard*>(self)->Send(type, UniqueFd(fd));
            },
            [](void* self, zwlr_data_control_source_v1* cancelled) {
                // Another program's text took the selection's place.
                for (DataSource& s : static_cast<WaylandClipboard*>(self)->m_sources) {
                    if (s.get() == cancelled)
                        s.reset();
                }
            },
        };
        zwlr_data_control_source_v1_add_listener(source, &sourceEvents, this);
        for (const char* type : kTextTypes)
            zwlr_data_control_source_v1_offer(source, type);
        if (slot == 0)
            zwlr_data_control_device_v1_set_selection(m_device.get(), source);
        else
            zwlr_data_control_device_v1_set_primary_selection(m_device.get(), source);
        m_sources[slot].reset(source);  // the old text, replaced
    }

    // Writes the text to a program that pastes it: UTF-8, but for X11's old types, which
    // are Latin-1, so that a name whose bytes are not UTF-8 arrives as those bytes, as
    // through the X11 selections. Map names are short: the pipe takes them at once. A
    // reader that has gone away must not end Kivo: SIGPIPE stays blocked on this
    // thread, and one it raised is taken back before it is unblocked.
    void Send(const char* type, UniqueFd fd)
    {
        const bool latin1 = std::strcmp(type, "STRING") == 0 || std::strcmp(type, "TEXT") == 0;
        const QByteArray bytes = latin1 ? m_text.toLatin1() : m_text.toUtf8();
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
        const char* data = bytes.constData();
        size_t left = static_cast<size_t>(bytes.size());
        while (left > 0) {
            const ssize_t written = write(fd.get(), data, left);
            if (written <= 0)
                break;
            data += written;
            left -= static_cast<size_t>(written);
        }
        const timespec now = {0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &now) == SIGPIPE) {
        }
    }

    // Given back in the order opposite to this one, the connection last but for the pipe.
    UniqueFd m_wakeRead;  // the pipe that wakes the thread
    UniqueFd m_wakeWrite;
    Display m_display;
    Registry m_registry;
    Seat m_seat;
    DataManager m_manager;
    DataDevice m_device;
    DataSource m_sources[2];  // the clipboard's and the primary selection's
    QString m_text;       // what the sources serve (the thread's own)
    std::thread m_thread;
    std::mutex m_mutex;
    bool m_awaiting[2] = {false, false};  // for XWayland to bring Kivo's X11 text, until m_deadline
    bool m_carried[2] = {false, false};   // the selection is Kivo's X11 text, brought by XWayland
    std::chrono::steady_clock::time_point m_deadline;
    QString m_pending;  // the next text to offer, from the dialog's thread
    bool m_hasPending = false;
    bool m_pendingFromX11 = false;
    bool m_lost = false;
};

std::unique_ptr<WaylandClipboard> g_wayland;
bool g_tried = false;
bool g_said = false;

// Says once why native Wayland windows cannot get Kivo's text from the desktop's clipboard.
void SayOutOfReach(const char* why)
{
    if (!g_said)
        TellPlayer(std::string("the Wayland desktop's clipboard is out of reach (") + why +
                   "); its native windows get a pick only while an X11 window has the focus");
    g_said = true;
}

}  // namespace

bool kivo_desktop::OfferToWaylandClipboard(const QString& text, bool x11Changed)
{
    if (!kivo_qt::OnWaylandDesktop())
        return false;  // no Wayland desktop: the X11 selections are the clipboard
    if (!g_tried) {
        g_tried = true;
        auto clipboard = std::make_unique<WaylandClipboard>();
        if (const char* why = clipboard->Connect()) {
            SayOutOfReach(why);
        } else {
            g_wayland = std::move(clipboard);
            // Closed as the application ends, before Qt offers the X11 text to a clipboard manager.
            qAddPostRoutine([] { g_wayland.reset(); });
        }
    }
    if (g_wayland != nullptr && g_wayland->Offer(text, x11Changed))
        return true;
    if (g_wayland != nullptr)
        SayOutOfReach("the desktop ended the connection");
    return false;
}
