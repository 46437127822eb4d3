// `kivo --next` on Linux: a Unix socket of Kivo's own, named after the display, in the
// user's runtime folder ($XDG_RUNTIME_DIR, which only the user may enter; else a folder
// of the user's own in /tmp, mode 0700), the socket itself mode 0600. Not an X11 client
// message to Kivo's window: any client of the display may send one, another user's too
// where the display lets them in, and Kivo could not tell. The socket tells each side
// who the other is (SO_PEERCRED): Kivo answers only its own user, and the asking side
// asks only a Kivo of its own user. It is no network socket.
#include <QApplication>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "desktop/next_pick/next_pick.h"
#include "platform/unique_fd_posix.h"

namespace {

const char kAsk[] = "pick\n";
// The answer: the window's (PickAnswer) as one digit, and a line end.
constexpr size_t kAnswerSize = 2;
// How long the asking side waits for the pick: a pass may run kivo-maplist.
constexpr int kAnswerWaitMs = 10 * 60 * 1000;

// A folder only this user may enter, owned by this user.
bool Private(const std::string& folder)
{
    struct stat st {};
    return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

// Where the socket of this user and display is; empty, with the reason, when nowhere safe.
// `make` creates the folder in /tmp when the runtime folder is not there.
std::string SocketPath(bool make, std::string& why)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        why = "DISPLAY is not set, so no display says which Kivo to ask";
        return {};
    }
    // ":0" and ":0.0" are one display: the screen number is left out.
    std::string name = display;
    if (const size_t colon = name.rfind(':'), dot = name.rfind('.'); dot != std::string::npos && colon != std::string::npos && dot > colon)
        name.resize(dot);
    for (char& c : name) {
        if (c == '/')
            c = '_';
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder = runtime != nullptr ? runtime : "";
    if (folder.empty() || !Private(folder)) {
        folder = "/tmp/kivo-" + std::to_string(getuid());
        if (make)
            mkdir(folder.c_str(), 0700);
        if (!Private(folder)) {
            why = "neither $XDG_RUNTIME_DIR nor " + folder + " is a folder of this user's alone";
            return {};
        }
    }
    const std::string path = folder + "/kivo-next-" + name;
    if (path.size() >= sizeof(sockaddr_un::sun_path)) {
        why = "the socket's name would be too long: " + path;
        return {};
    }
    return path;
}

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

// The dialog's socket: each connection of this user that asks gets WM_NEXT_PICK sent
// to the window, and its answer. A connection that says nothing (another copy of Kivo
// seeing whether this one lives) asks for nothing.
class Socket : public QObject {
public:
    Socket(HWND hwnd, int id, UniqueFd fd, std::string path)
        : m_hwnd(hwnd), m_id(id), m_fd(std::move(fd)), m_path(std::move(path))
    {
        auto* notifier = new QSocketNotifier(m_fd.get(), QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &Socket::Accept);
    }
    ~Socket() override { unlink(m_path.c_str()); }

private:
    void Accept()
    {
        const int client = accept4(m_fd.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0)
            return;
        if (!SameUser(client)) {
            close(client);
            return;
        }
        // The ask comes when it comes: the dialog never waits for it.
        auto* reader = new QSocketNotifier(client, QSocketNotifier::Read, this);
        connect(reader, &QSocketNotifier::activated, this, [this, reader, client] {
            char request[sizeof kAsk] = {};
            const ssize_t got = recv(client, request, sizeof request, 0);
            if (got < 0 && (errno == EAGAIN || errno == EINTR))
                return;
            reader->setEnabled(false);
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
    UniqueFd m_fd;
    std::string m_path;
};

// The socket bound and listening at `path`; an invalid descriptor when another copy's
// listens there, or the system refuses.
UniqueFd Listen(const std::string& path)
{
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const sockaddr_un address = Address(path);
    auto bind_ = [&] { return bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0; };
    if (!fd)
        return fd;
    if (!bind_()) {
        // Left by a Kivo that was killed, or another copy's that runs: only the first is replaced.
        if (errno != EADDRINUSE || Connect(path))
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

}  // namespace

struct PickListener::Impl {
    Socket socket;
};

PickListener::PickListener(HWND hwnd, int id)
{
    // Only a window on the display is asked for (the dialog tests' offscreen one is not).
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    std::string why;
    const std::string path = SocketPath(true, why);
    if (path.empty())
        return;
    if (UniqueFd fd = Listen(path))
        m_impl.reset(new Impl{{hwnd, id, std::move(fd), path}});
}

PickListener::~PickListener() = default;

bool AskForPick(std::string& why)
{
    const std::string path = SocketPath(false, why);
    if (path.empty())
        return false;
    const UniqueFd fd = Connect(path);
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
