#pragma once

#include <cstdint>

namespace tarnwick::testing {

// A TCP listener on 127.0.0.1 that the kernel accepts connections for (the backlog does),
// without a thread of its own. Port 0 picks a free port.
class LoopbackListener {
public:
    explicit LoopbackListener(std::uint16_t port = 0);
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;
    ~LoopbackListener();

    std::uint16_t port() const { return m_port; }
    // Accepts and closes every connection waiting in the backlog; returns how many there were.
    int drain();

private:
    // A socket descriptor on Linux, a SOCKET on Windows (tests/support/win32); -1 when none.
    std::intptr_t m_descriptor = -1;
    std::uint16_t m_port = 0;
};

// A port on 127.0.0.1 that nothing listened on a moment ago.
std::uint16_t unused_loopback_port();

} // namespace tarnwick::testing
