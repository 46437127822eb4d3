// `kivo --next` on Linux: a Unix socket of Kivo's own, named after the display, in a
// folder only the user may enter (socket_place.h), the socket itself mode 0600. Not an
// X11 client message to Kivo's window: any client of the display may send one, another
// user's too where the display lets them in, and Kivo could not tell. The socket tells
// each side who the other is (SO_PEERCRED): Kivo answers only its own user, and the
// asking side asks only a Kivo of its own user. It is no network socket.
// A second copy of Kivo keeps a connection to the first's socket, which says nothing:
// it ends when the first ends, however it ends, and the second listens then. Waiting
// so costs nothing.
#include <QApplication>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "desktop/next_pick/next_pick.h"
#include "desktop/next_pick/socket_place.h"
#include "platform/qt/system.h"
#include "platform/unique_fd_posix.h"

namespace {

const char kAsk[] = "pick\n";
// The answer: the window's (PickAnswer) as one digit, and a line end.
constexpr size_t kAnswerSize = 2;
// How long the asking side waits for the pick: a pass may run kivo-maplist.
constexpr int kAnswerWaitMs = 10 * 60 * 1000;

sockaddr_un Address(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// Whether the other end of the socket runs as this user.
bool SameUser(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

// A connection to the socket at `path`; an invalid descriptor when nothing listens there.
UniqueFd Connect(const std::string& path)
{
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_un address = Address(path);
    if (fd && connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        fd.reset();
    return fd;
}

// While it lives, the copies of Kivo of this folder take or let go of the socket at
// `path` one at a time: two that outlive a third must not both find its socket left
// behind, each replacing the other's.
class SocketLock {
public:
    explicit SocketLock(const std::string& path)
        : m_fd(open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600))
    {
        if (m_fd)
            flock(m_fd.get(), LOCK_EX);
    }

private:
    UniqueFd m_fd;
};

// The socket bound and listening at `path`; an invalid descriptor when another copy's
// listens there (`other` is then a connection to it), or the system refuses.
UniqueFd Listen(const std::string& path, UniqueFd& other)
{
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const sockaddr_un address = Address(path);
    auto bind_ = [&] { return bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0; };
    if (!fd)
        return fd;
    if (!bind_()) {
        // Left by a Kivo that ended, or another copy's that runs: only the first is replaced.
        if (errno != EADDRINUSE)
            return UniqueFd();
        other = Connect(path);
        if (other)
            return UniqueFd();
        unlink(path.c_str());
        if (!bind_())
            return UniqueFd();
    }
    if (chmod(path.c_str(), 0600) != 0 || listen(fd.get(), 8) != 0) {
        unlink(path.c_str());
        return UniqueFd();
    }
    return fd;
}

// The dialog's socket: each connection of this user that asks gets WM_NEXT_PICK sent
// to the window, and its answer. A connection that says nothing (another copy of Kivo
// waiting for this one to end) asks for nothing. While another copy listens, this one
// waits for it to end, and then listens.
class Socket : public QObject {
public:
    Socket(HWND hwnd, int id, std::string path) : m_hwnd(hwnd), m_id(id), m_path(std::move(path)) { Take(); }
    ~Socket() override
    {
        qDeleteAll(findChildren<QSocketNotifier*>());
        if (m_listening) {
            const SocketLock lock(m_path);
            unlink(m_path.c_str());
            m_fd.reset();
        }
        // Those waiting for this copy to end learn it now.
        for (const int client : m_clients)
            close(client);
    }

    bool Listening() const { return m_listening; }

private:
    // Listens, or waits for the copy that does.
    void Take()
    {
        if (m_notifier != nullptr) {  // the notifier that called, while the other copy ends
            m_notifier->setEnabled(false);
            m_notifier->deleteLater();
            m_notifier = nullptr;
        }
        UniqueFd other;
        {
            const SocketLock lock(m_path);
            m_fd = Listen(m_path, other);
        }
        m_listening = static_cast<bool>(m_fd);
        if (!m_listening && other && SameUser(other.get()))
            m_fd = std::move(other);
        if (!m_fd)
            return;
        m_notifier = new QSocketNotifier(m_fd.get(), QSocketNotifier::Read, this);
        if (m_listening) {
            connect(m_notifier, &QSocketNotifier::activated, this, &Socket::Accept);
        } else {
            // The other copy never writes to this connection: it is readable once the copy is gone.
            connect(m_notifier, &QSocketNotifier::activated, this, &Socket::Take);
        }
    }

    void Accept()
    {
        const int client = accept4(m_fd.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0)
            return;
        if (!SameUser(client)) {
            close(client);
            return;
        }
        m_clients.insert(client);
        // The ask comes when it comes: the dialog never waits for it.
        auto* reader = new QSocketNotifier(client, QSocketNotifier::Read, this);
        connect(reader, &QSocketNotifier::activated, this, [this, reader, client] {
            char request[sizeof kAsk] = {};
            const ssize_t got = recv(client, request, sizeof request, 0);
            if (got < 0 && (errno == EAGAIN || errno == EINTR))
                return;
            reader->setEnabled(false);
            m_clients.erase(client);
            if (got == static_cast<ssize_t>(sizeof kAsk - 1) && std::memcmp(request, kAsk, sizeof kAsk - 1) == 0) {
                // Sent, so that the answer says whether a pick was made. The pass may open a
                // window of its own, and the dialog may go while it is up, this socket with it.
                // Only locals are read after it: the lambda may be gone by then.
                const QPointer<Socket> alive(this);
                const int asker = client;
                const LRESULT answer = SendMessageA(m_hwnd, WM_NEXT_PICK, static_cast<WPARAM>(m_id), 0);
                const char reply[kAnswerSize] = {static_cast<char>('0' + answer), '\n'};
                send(asker, reply, sizeof reply, MSG_NOSIGNAL);
                if (alive == nullptr) {
                    close(asker);
                    return;
                }
            }
            reader->deleteLater();
            close(client);
        });
    }

    HWND m_hwnd;
    int m_id;
    std::string m_path;
    UniqueFd m_fd;  // the socket listened on, or the connection to the copy that listens
    bool m_listening = false;
    QSocketNotifier* m_notifier = nullptr;
    std::set<int> m_clients;  // connections that have not asked yet
};

}  // namespace

struct PickListener::Impl {
    Socket socket;
};

PickListener::PickListener(HWND hwnd, int id)
{
    // Only a window on the display is asked for (the dialog tests' offscreen one is not).
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    const kivo_desktop::SocketPlace place = kivo_desktop::FindSocketPlace(true);
    for (const std::string& refused : place.refused)
        kivo_qt::Say("%s", refused.c_str());
    if (place.path.empty()) {
        kivo_qt::Say("--next cannot reach this Kivo: %s", place.why.c_str());
        return;
    }
    m_impl.reset(new Impl{{hwnd, id, place.path}});
}

PickListener::~PickListener() = default;

bool PickListener::Listening() const { return m_impl != nullptr && m_impl->socket.Listening(); }

bool AskForPick(std::string& why)
{
    const kivo_desktop::SocketPlace place = kivo_desktop::FindSocketPlace(false);
    if (place.path.empty()) {
        why = place.why;
        return false;
    }
    const UniqueFd fd = Connect(place.path);
    if (!fd || !SameUser(fd.get())) {
        why = std::string("no Kivo runs for this user on the display ") + std::getenv("DISPLAY");
        return false;
    }
    pollfd answer{fd.get(), POLLIN, 0};
    char reply[kAnswerSize] = {};
    if (send(fd.get(), kAsk, sizeof kAsk - 1, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof kAsk - 1) ||
        poll(&answer, 1, kAnswerWaitMs) != 1 || recv(fd.get(), reply, sizeof reply, 0) != sizeof reply ||
        reply[0] < '0' || reply[0] > '9' || reply[1] != '\n') {
        why = "the Kivo running did not answer";
        return false;
    }
    if (const char* notPicked = WhyNoPick(reply[0] - '0'); notPicked != nullptr) {
        why = notPicked;
        return false;
    }
    return true;
}
