// What the game link needs of the system, one file per system (system_posix.cpp with
// POSIX sockets, system_win32.cpp with Winsock): a secret, and datagrams on loopback.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// `size` bytes from the system's own cryptographic generator; false when it gives none.
bool RandomBytes(void* buffer, size_t size);

// A UDP port no program holds on this machine now, as the system hands out free
// ones; 0 when none can be had. Another program may take it before the game does.
uint16_t FreeUdpPort();

// A socket on 127.0.0.1 that sends to and hears from ports on the same address: it
// listens to nothing else, and nothing but loopback reaches it.
class LoopbackSocket {
public:
    // Bound to `port`, 0: a free one.
    explicit LoopbackSocket(uint16_t port = 0);
    ~LoopbackSocket();
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    bool IsOpen() const;
    // One datagram to 127.0.0.1:`port`.
    bool Send(uint16_t port, std::string_view bytes);
    // A datagram from 127.0.0.1 that arrives within `milliseconds`, and the port it came
    // from; false when none came, or what came was an error (a port that refused one).
    bool Receive(int milliseconds, std::string& bytes, uint16_t& from);

private:
    intptr_t m_socket;
};
