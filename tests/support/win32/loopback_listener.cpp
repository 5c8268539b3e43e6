#include "tests/support/loopback_listener.h"

#include <stdexcept>
#include <string>
#include <winsock2.h>

namespace tarnwick::testing {
namespace {

// The tests' own use of Windows Sockets, started once; the program under test starts its own.
void start_sockets() {
    static const bool started = [] {
        WSADATA data{};
        if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) {
            throw std::runtime_error("WSAStartup failed");
        }
        return true;
    }();
    static_cast<void>(started);
}

SOCKET socket_of(std::intptr_t descriptor) {
    return static_cast<SOCKET>(descriptor);
}

} // namespace

std::expected<LoopbackListener, std::string> LoopbackListener::open(std::uint16_t port) {
    start_sockets();
    const SOCKET socket = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                       WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET) {
        return std::unexpected("socket failed: errno " + std::to_string(::WSAGetLastError()));
    }
    LoopbackListener listener(static_cast<std::intptr_t>(socket), port);
    // Non-blocking, so that drain() stops when the backlog is empty.
    u_long non_blocking = 1;
    // FIONBIO is an unsigned constant that ioctlsocket takes as long.
    ::ioctlsocket(socket, static_cast<long>(FIONBIO), &non_blocking);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(port);
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    // The sockets API takes the generic address type.
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket, 64) != 0) {
        return std::unexpected("cannot listen on 127.0.0.1:" + std::to_string(port) + ": errno " +
                               std::to_string(::WSAGetLastError()));
    }
    int length = sizeof address;
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    listener.m_port = ::ntohs(address.sin_port);
    return listener;
}

LoopbackListener::~LoopbackListener() {
    if (m_descriptor >= 0) {
        ::closesocket(socket_of(m_descriptor));
    }
}

int LoopbackListener::drain() {
    int count = 0;
    for (;;) {
        const SOCKET connection = ::accept(socket_of(m_descriptor), nullptr, nullptr);
        if (connection == INVALID_SOCKET) {
            return count;
        }
        ::closesocket(connection);
        ++count;
    }
}

std::uint16_t unused_loopback_port() {
    const LoopbackListener listener;
    return listener.port();
}

} // namespace tarnwick::testing
