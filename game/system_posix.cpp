// The game link's system services on Linux and other POSIX systems.
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include "game/system.h"

namespace {
// Takes `host` and `port` in the machine's own byte order and converts both here, so callers pass
// INADDR_LOOPBACK as it is and must not convert it first.
sockaddr_in Address(uint32_t host, uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(host);
    address.sin_port = htons(port);
    return address;
}
}  // namespace

bool RandomBytes(void* buffer, size_t size)
{
    // getrandom may hand over fewer bytes than asked, so each turn asks for the rest: after 10 of
    // 16 bytes it asks for 6 at offset 10.
    for (size_t got = 0; got < size;) {
        const ssize_t n = getrandom(static_cast<char*>(buffer) + got, size - got, 0);
        if (n < 0 && errno != EINTR)
            return false;
        // An interrupted call returns -1, which counts as no bytes, and the loop asks again.
        got += n > 0 ? static_cast<size_t>(n) : 0;
    }
    return true;
}

uint16_t FreeUdpPort()
{
    // On every address, as the game opens its port.
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return 0;
    sockaddr_in address = Address(INADDR_ANY, 0);
    socklen_t length = sizeof address;
    uint16_t port = 0;
    // Binding to port 0 lets the system choose; getsockname then writes the chosen port over the 0
    // in `address`.
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(s);
    return port;
}

LoopbackSocket::LoopbackSocket(uint16_t port) : m_socket(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
{
    const sockaddr_in address = Address(INADDR_LOOPBACK, port);
    if (m_socket >= 0 &&
        bind(static_cast<int>(m_socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // A socket that could not get its port is given up at once; -1 then makes IsOpen, Send and
        // Receive answer false and the destructor close nothing.
        close(static_cast<int>(m_socket));
        m_socket = -1;
    }
}

LoopbackSocket::~LoopbackSocket()
{
    if (m_socket >= 0)
        close(static_cast<int>(m_socket));
}

bool LoopbackSocket::IsOpen() const { return m_socket >= 0; }

bool LoopbackSocket::Send(uint16_t port, std::string_view bytes)
{
    const sockaddr_in to = Address(INADDR_LOOPBACK, port);
    return IsOpen() && sendto(static_cast<int>(m_socket), bytes.data(), bytes.size(), 0,
                              reinterpret_cast<const sockaddr*>(&to), sizeof to) == static_cast<ssize_t>(bytes.size());
}

bool LoopbackSocket::Receive(int milliseconds, std::string& bytes, uint16_t& from)
{
    pollfd ready{static_cast<int>(m_socket), POLLIN, 0};
    // Larger than any UDP payload over IPv4 (65507 bytes), so no datagram is cut short.
    char buffer[65536];
    sockaddr_in sender{};
    socklen_t length = sizeof sender;
    if (!IsOpen() || poll(&ready, 1, milliseconds) <= 0)
        return false;
    const ssize_t got =
        recvfrom(static_cast<int>(m_socket), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sender), &length);
    // `bytes` and `from` are written only past this check; an empty datagram (`got` 0) still
    // counts as received.
    if (got < 0 || sender.sin_addr.s_addr != htonl(INADDR_LOOPBACK))
        return false;
    bytes.assign(buffer, static_cast<size_t>(got));
    from = ntohs(sender.sin_port);
    return true;
}
