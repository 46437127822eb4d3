// The game link's system services on Windows: Winsock, and the system's generator.
// Winsock before windows.h, which would bring the old one.
#include <winsock2.h>

#include <windows.h>

#include "game/system.h"

namespace {
// Winsock started once for the program's life.
bool SocketsReady()
{
    // The first caller runs the startup and later ones, on any thread, get its stored result; a
    // failure is kept too and not tried again.
    static const bool ready = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

// Both values come in the machine's byte order and are turned to network order here, so the
// INADDR_ constants go in unconverted.
sockaddr_in Address(u_long host, uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(host);
    address.sin_port = htons(port);
    return address;
}
}  // namespace

// RtlGenRandom, advapi32's entry to the system's cryptographic generator (as rand_s uses it).
extern "C" BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length);

bool RandomBytes(void* buffer, size_t size) { return SystemFunction036(buffer, static_cast<ULONG>(size)) != FALSE; }

uint16_t FreeUdpPort()
{
    // Winsock refuses socket calls before its startup, so this check has to come first.
    if (!SocketsReady())
        return 0;
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET)
        return 0;
    sockaddr_in address = Address(INADDR_ANY, 0);
    int length = sizeof address;
    uint16_t port = 0;
    // `address` goes in with port 0 and comes back from getsockname with the port the system
    // picked; if either call fails, `port` stays 0.
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    closesocket(s);
    return port;
}

LoopbackSocket::LoopbackSocket(uint16_t port)
    : m_socket(SocketsReady() ? static_cast<intptr_t>(socket(AF_INET, SOCK_DGRAM, 0)) : -1)
{
    // INVALID_SOCKET has all bits set, which is -1 as a signed value, so a failed startup and a
    // failed socket call both end here, before the bind.
    if (m_socket == static_cast<intptr_t>(INVALID_SOCKET)) {
        m_socket = -1;
        return;
    }
    const sockaddr_in address = Address(INADDR_LOOPBACK, port);
    if (bind(static_cast<SOCKET>(m_socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        closesocket(static_cast<SOCKET>(m_socket));
        m_socket = -1;
    }
}

LoopbackSocket::~LoopbackSocket()
{
    if (m_socket >= 0)
        closesocket(static_cast<SOCKET>(m_socket));
}

bool LoopbackSocket::IsOpen() const { return m_socket >= 0; }

bool LoopbackSocket::Send(uint16_t port, std::string_view bytes)
{
    const sockaddr_in to = Address(INADDR_LOOPBACK, port);
    // True means that the system took the whole datagram, not that a program on that port received
    // it.
    return IsOpen() && sendto(static_cast<SOCKET>(m_socket), bytes.data(), static_cast<int>(bytes.size()), 0,
                              reinterpret_cast<const sockaddr*>(&to), sizeof to) == static_cast<int>(bytes.size());
}

bool LoopbackSocket::Receive(int milliseconds, std::string& bytes, uint16_t& from)
{
    WSAPOLLFD ready{static_cast<SOCKET>(m_socket), POLLRDNORM, 0};
    char buffer[65536];
    sockaddr_in sender{};
    int length = sizeof sender;
    // A pending socket error ends the wait as a datagram does; recvfrom below then reports it as a
    // negative result. A timeout gives 0 and returns here.
    if (!IsOpen() || WSAPoll(&ready, 1, milliseconds) <= 0)
        return false;
    // A port that refused an earlier datagram shows here as an error.
    const int got = recvfrom(static_cast<SOCKET>(m_socket), buffer, sizeof buffer, 0,
                             reinterpret_cast<sockaddr*>(&sender), &length);
    // The sender's address is compared in network order, as recvfrom fills it in. On false the
    // caller's `bytes` and `from` keep their old values.
    if (got < 0 || sender.sin_addr.s_addr != htonl(INADDR_LOOPBACK))
        return false;
    bytes.assign(buffer, static_cast<size_t>(got));
    from = ntohs(sender.sin_port);
    return true;
}
