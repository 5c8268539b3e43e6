#include "tests/support/loopback_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace tarnwick::testing {

LoopbackListener::LoopbackListener(std::uint16_t port) {
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0) {
        throw std::runtime_error("socket failed");
    }
    m_descriptor = descriptor;
    const int yes = 1;
    ::setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(descriptor, 64) != 0) {
        ::close(descriptor);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    socklen_t length = sizeof address;
    ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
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
        if (connection < 0) {
            return count;
        }
        ::close(connection);
        ++count;
    }
}

std::uint16_t unused_loopback_port() {
    const LoopbackListener listener;
    return listener.port();
}

} // namespace tarnwick::testing
