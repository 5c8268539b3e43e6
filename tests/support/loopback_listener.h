#pragma once

#include <cstdint>
#include <expected>
#include <stdexcept>
#include <string>
#include <utility>

namespace tarnwick::testing {

// A TCP listener on 127.0.0.1 that the kernel accepts connections for (the backlog does),
// without a thread of its own. Port 0 picks a free port. Its socket does not block: accept()
// on an empty backlog fails at once. Every listener of the tests is one of these.
class LoopbackListener {
public:
    // Listens at the port, or says why it cannot: "socket failed: errno 24",
    // "cannot listen on 127.0.0.1:8080: errno 98".
    static std::expected<LoopbackListener, std::string> open(std::uint16_t port = 0);
    // The same, for tests that cannot go on without it: throws std::runtime_error instead.
    explicit LoopbackListener(std::uint16_t port = 0);
    LoopbackListener(LoopbackListener&& other) noexcept
        : m_descriptor(std::exchange(other.m_descriptor, -1)), m_port(other.m_port) {}
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;
    LoopbackListener& operator=(LoopbackListener&&) = delete;
    ~LoopbackListener();

    std::uint16_t port() const { return m_port; }
    // A socket descriptor on Linux, a SOCKET on Windows (tests/support/win32).
    std::intptr_t descriptor() const { return m_descriptor; }
    // Accepts and closes every connection waiting in the backlog; returns how many there were.
    int drain();

private:
    LoopbackListener(std::intptr_t descriptor, std::uint16_t port)
        : m_descriptor(descriptor), m_port(port) {}

    // -1 when none.
    std::intptr_t m_descriptor = -1;
    std::uint16_t m_port = 0;
};

inline LoopbackListener::LoopbackListener(std::uint16_t port) {
    auto opened = open(port);
    if (!opened) {
        throw std::runtime_error(opened.error());
    }
    m_descriptor = std::exchange(opened->m_descriptor, -1);
    m_port = opened->m_port;
}

// A port on 127.0.0.1 that nothing listened on a moment ago.
std::uint16_t unused_loopback_port();

} // namespace tarnwick::testing
