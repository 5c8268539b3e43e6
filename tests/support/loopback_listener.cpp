/*
 * Opens TCP sockets bound to the loopback address and hands them out as owning objects. open()
 * creates, binds and listens, then asks the kernel for the real port; drain() empties the backlog
 * without ever waiting, which depends on the non-blocking flag set in open().
 */
#include "tests/support/loopback_listener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace tarnwick::testing {

std::expected<LoopbackListener, std::string> LoopbackListener::open(std::uint16_t port) {
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0) {
        return std::unexpected("socket failed: errno " + std::to_string(errno));
    }
    // Takes ownership before bind() and listen(), so the error return below closes the socket.
    LoopbackListener listener(descriptor, port);
    const int yes = 1;
    ::setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(descriptor, 64) != 0) {
        return std::unexpected("cannot listen on 127.0.0.1:" + std::to_string(port) + ": errno " +
                               std::to_string(errno));
    }
    // With port 0 the kernel chooses the number during bind(), so it is read back here.
    socklen_t length = sizeof address;
    ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length);
    listener.m_port = ntohs(address.sin_port);
    return listener;
}

LoopbackListener::~LoopbackListener() {
    if (m_descriptor >= 0) {
        ::close(static_cast<int>(m_descriptor));
    }
}

int LoopbackListener::drain() {
    int count = 0;
    for (;;) {
        const int connection =
            ::accept4(static_cast<int>(m_descriptor), nullptr, nullptr, SOCK_CLOEXEC);
        // An empty backlog makes accept4() fail at once, which ends the count; any other failure
        // ends it too.
        if (connection < 0) {
            return count;
        }
        ::close(connection);
        ++count;
    }
}

std::uint16_t unused_loopback_port() {
    // The listener closes on return, which frees the port, so another process could take it before
    // the caller does.
    const LoopbackListener listener;
    return listener.port();
}

} // namespace tarnwick::testing
