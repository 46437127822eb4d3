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
// of the platform that speaks Wayland.
#include <QString>

#include <wayland-client.h>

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
#include <thread>

#include "platform/qt/system.h"
#include "platform/qt/wayland.h"
#include "platform/winapi.h"

namespace {

// The data-control protocol's four interfaces, written out from its published
// description for the requests and events Kivo uses (version 2: the primary
// selection too). Argument types: n a new object, o an object (? may be null),
// s a string, h a file descriptor; a leading number is the version that added it.
extern const wl_interface kManager;
extern const wl_interface kDevice;
extern const wl_interface kSource;
extern const wl_interface kOffer;

const wl_interface* kNoTypes[] = {nullptr, nullptr};
const wl_interface* kSourceType[] = {&kSource};
const wl_interface* kDeviceAndSeat[] = {&kDevice, &wl_seat_interface};
const wl_interface* kOfferType[] = {&kOffer};

const wl_message kManagerRequests[] = {
    {"create_data_source", "n", kSourceType},
    {"get_data_device", "no", kDeviceAndSeat},
    {"destroy", "", kNoTypes},
};
const wl_message kDeviceRequests[] = {
    {"set_selection", "?o", kSourceType},
    {"destroy", "", kNoTypes},
    {"set_primary_selection", "2?o", kSourceType},
};
const wl_message kDeviceEvents[] = {
    {"data_offer", "n", kOfferType},
    {"selection", "?o", kOfferType},
    {"finished", "", kNoTypes},
    {"primary_selection", "2?o", kOfferType},
};
const wl_message kSourceRequests[] = {
    {"offer", "s", kNoTypes},
    {"destroy", "", kNoTypes},
};
const wl_message kSourceEvents[] = {
    {"send", "sh", kNoTypes},
    {"cancelled", "", kNoTypes},
};
const wl_message kOfferRequests[] = {
    {"receive", "sh", kNoTypes},
    {"destroy", "", kNoTypes},
};
const wl_message kOfferEvents[] = {
    {"offer", "s", kNoTypes},
};

const wl_interface kManager = {"zwlr_data_control_manager_v1", 2, 3, kManagerRequests, 0, nullptr};
const wl_interface kDevice = {"zwlr_data_control_device_v1", 2, 3, kDeviceRequests, 4, kDeviceEvents};
const wl_interface kSource = {"zwlr_data_control_source_v1", 1, 2, kSourceRequests, 2, kSourceEvents};
const wl_interface kOffer = {"zwlr_data_control_offer_v1", 1, 2, kOfferRequests, 1, kOfferEvents};

enum : uint32_t { kCreateDataSource = 0, kGetDataDevice = 1 };
enum : uint32_t { kSetSelection = 0, kSetPrimarySelection = 2 };
enum : uint32_t { kSourceOffer = 0, kSourceDestroy = 1 };
enum : uint32_t { kOfferDestroy = 1 };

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
        for (wl_proxy*& source : m_sources)
            DestroySource(source);
        if (m_device != nullptr)
            wl_proxy_destroy(m_device);
        if (m_manager != nullptr)
            wl_proxy_destroy(m_manager);
        if (m_seat != nullptr)
            wl_proxy_destroy(m_seat);
        if (m_registry != nullptr)
            wl_proxy_destroy(reinterpret_cast<wl_proxy*>(m_registry));
        if (m_display != nullptr)
            wl_display_disconnect(m_display);
        for (int fd : m_wake) {
            if (fd >= 0)
                close(fd);
        }
    }

    // Connects to the desktop that WAYLAND_DISPLAY names; null when that worked, else why not.
    const char* Connect()
    {
        if ((m_display = wl_display_connect(nullptr)) == nullptr)
            return "cannot connect to it";
        m_registry = wl_display_get_registry(m_display);
        static const wl_registry_listener listener = {Global, [](void*, wl_registry*, uint32_t) {}};
        wl_registry_add_listener(m_registry, &listener, this);
        if (wl_display_roundtrip(m_display) < 0)
            return "the desktop broke the connection";
        if (m_manager == nullptr || m_seat == nullptr)
            return "the desktop offers no clipboard-manager protocol";
        m_device = wl_proxy_marshal_flags(m_manager, kGetDataDevice, &kDevice, wl_proxy_get_version(m_manager), 0,
                                          nullptr, m_seat);
        static const void* const deviceEvents[] = {
            reinterpret_cast<const void*>(+[](void*, wl_proxy*, wl_proxy* offer) { WatchOffer(offer); }),
            reinterpret_cast<const void*>(+[](void* self, wl_proxy*, wl_proxy* offer) {
                static_cast<WaylandClipboard*>(self)->Selected(0, offer);
            }),
            reinterpret_cast<const void*>(+[](void* self, wl_proxy*) { static_cast<WaylandClipboard*>(self)->SetLost(); }),
            reinterpret_cast<const void*>(+[](void* self, wl_proxy*, wl_proxy* offer) {
                static_cast<WaylandClipboard*>(self)->Selected(1, offer);
            }),
        };
        wl_proxy_add_listener(m_device, reinterpret_cast<void (**)(void)>(const_cast<void**>(deviceEvents)), this);
        if (wl_display_roundtrip(m_display) < 0 || pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
            return "the desktop broke the connection";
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
        [[maybe_unused]] const ssize_t n = write(m_wake[1], &byte, 1);
    }

    void Run()
    {
        for (;;) {
            while (wl_display_prepare_read(m_display) != 0)
                wl_display_dispatch_pending(m_display);
            wl_display_flush(m_display);
            pollfd fds[2] = {{wl_display_get_fd(m_display), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            if (poll(fds, 2, WaitLeft()) < 0 && errno != EINTR) {
                wl_display_cancel_read(m_display);
                break;
            }
            // A desktop that hangs up shows as an error here, not as a busy loop.
            if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                if (wl_display_read_events(m_display) < 0)
                    break;
            } else {
                wl_display_cancel_read(m_display);
            }
            if (wl_display_dispatch_pending(m_display) < 0)
                break;
            if ((fds[1].revents & POLLIN) != 0) {
                char bytes[64];
                const ssize_t n = read(m_wake[0], bytes, sizeof bytes);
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
        if (std::strcmp(interface, kManager.name) == 0 && self->m_manager == nullptr) {
            self->m_manager = static_cast<wl_proxy*>(
                wl_registry_bind(registry, name, &kManager, version < 2 ? version : 2));
        } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && self->m_seat == nullptr) {
            self->m_seat = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        }
    }

    // Notes whether a new offer holds Kivo's own text, come back through XWayland.
    static void WatchOffer(wl_proxy* offer)
    {
        static const void* const offerEvents[] = {
            reinterpret_cast<const void*>(+[](void*, wl_proxy* offer, const char* type) {
                if (std::strcmp(type, kivo_qt::kCarriedType) == 0)
                    wl_proxy_set_user_data(offer, &g_carriedTag);
            }),
        };
        wl_proxy_add_listener(offer, reinterpret_cast<void (**)(void)>(const_cast<void**>(offerEvents)), nullptr);
    }

    // The desktop's clipboard (slot 0) or primary selection (1) changed to `offer`.
    void Selected(int slot, wl_proxy* offer)
    {
        m_carried[slot] = offer != nullptr && wl_proxy_get_user_data(offer) == &g_carriedTag;
        if (m_carried[slot])
            m_awaiting[slot] = false;  // XWayland brought it: nothing for Kivo to offer
        DestroyOffer(offer);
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

    static void DestroyOffer(wl_proxy* offer)
    {
        if (offer != nullptr)
            wl_proxy_marshal_flags(offer, kOfferDestroy, nullptr, wl_proxy_get_version(offer), WL_MARSHAL_FLAG_DESTROY);
    }

    static void DestroySource(wl_proxy*& source)
    {
        if (source != nullptr)
            wl_proxy_marshal_flags(source, kSourceDestroy, nullptr, wl_proxy_get_version(source), WL_MARSHAL_FLAG_DESTROY);
        source = nullptr;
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
        const int selections = wl_proxy_get_version(m_device) >= 2 ? 2 : 1;
        for (int slot = 0; slot < selections; ++slot) {
            if (fromX11) {
                // A new X11 text: XWayland may bring it; Kivo offers it if not.
                m_awaiting[slot] = true;
                m_carried[slot] = false;
                m_deadline = std::chrono::steady_clock::now() + kCarryWait;
            } else if (!m_awaiting[slot] && !m_carried[slot] && m_sources[slot] == nullptr) {
                SetSelection(slot);  // the same text again, and the desktop holds it no more
            }
        }
    }

    void SetSelection(int slot)
    {
        const uint32_t request = slot == 0 ? kSetSelection : kSetPrimarySelection;
        wl_proxy* source = wl_proxy_marshal_flags(m_manager, kCreateDataSource, &kSource,
                                                  wl_proxy_get_version(m_manager), 0, nullptr);
        static const void* const sourceEvents[] = {
            reinterpret_cast<const void*>(+[](void* self, wl_proxy*, const char* type, int32_t fd) {
                static_cast<WaylandClipboard*>(self)->Send(type, fd);
            }),
            reinterpret_cast<const void*>(+[](void* self, wl_proxy* cancelled) {
                // Another program's text took the selection's place.
                for (wl_proxy*& s : static_cast<WaylandClipboard*>(self)->m_sources) {
                    if (s == cancelled)
                        DestroySource(s);
                }
            }),
        };
        wl_proxy_add_listener(source, reinterpret_cast<void (**)(void)>(const_cast<void**>(sourceEvents)), this);
        for (const char* type : kTextTypes)
            wl_proxy_marshal_flags(source, kSourceOffer, nullptr, wl_proxy_get_version(source), 0, type);
        wl_proxy_marshal_flags(m_device, request, nullptr, wl_proxy_get_version(m_device), 0, source);
        DestroySource(m_sources[slot]);  // the old text, replaced
        m_sources[slot] = source;
    }

    // Writes the text to a program that pastes it: UTF-8, but for X11's old types, which
    // are Latin-1, so that a name whose bytes are not UTF-8 arrives as those bytes, as
    // through the X11 selections. Map names are short: the pipe takes them at once. A
    // reader that has gone away must not end Kivo: SIGPIPE stays blocked on this
    // thread, and one it raised is taken back before it is unblocked.
    void Send(const char* type, int32_t fd)
    {
        const bool latin1 = std::strcmp(type, "STRING") == 0 || std::strcmp(type, "TEXT") == 0;
        const QByteArray bytes = latin1 ? m_text.toLatin1() : m_text.toUtf8();
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        const char* data = bytes.constData();
        size_t left = static_cast<size_t>(bytes.size());
        while (left > 0) {
            const ssize_t written = write(fd, data, left);
            if (written <= 0)
                break;
            data += written;
            left -= static_cast<size_t>(written);
        }
        const timespec now = {0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &now) == SIGPIPE) {
        }
        close(fd);
    }

    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    wl_proxy* m_manager = nullptr;
    wl_proxy* m_seat = nullptr;
    wl_proxy* m_device = nullptr;
    wl_proxy* m_sources[2] = {nullptr, nullptr};  // the clipboard's and the primary selection's
    QString m_text;                               // what the sources serve (the thread's own)
    int m_wake[2] = {-1, -1};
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
        kivo_qt::Say("the Wayland desktop's clipboard is out of reach (%s); its native windows get a pick only while an "
            "X11 window has the focus", why);
    g_said = true;
}

}  // namespace

bool kivo_qt::OnWaylandDesktop()
{
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return wayland != nullptr && *wayland != '\0';
}

bool kivo_qt::OfferToWaylandClipboard(const QString& text, bool x11Changed)
{
    if (!OnWaylandDesktop())
        return false;  // no Wayland desktop: the X11 selections are the clipboard
    if (!g_tried) {
        g_tried = true;
        auto clipboard = std::make_unique<WaylandClipboard>();
        if (const char* why = clipboard->Connect())
            SayOutOfReach(why);
        else
            g_wayland = std::move(clipboard);
    }
    if (g_wayland != nullptr && g_wayland->Offer(text, x11Changed))
        return true;
    if (g_wayland != nullptr)
        SayOutOfReach("the desktop ended the connection");
    return false;
}

void kivo_qt::CloseWaylandClipboard() { g_wayland.reset(); }
