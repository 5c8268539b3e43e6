#include "src/platform/net.h"

#include "lib/fatal/fatal.h"
#include "src/platform/win32/text.h"

#include <winsock2.h>

namespace tarnwick::platform {
namespace {

// Owns one socket and closes it on every path.
class Socket {
public:
    explicit Socket(SOCKET socket) : m_socket(socket) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() {
        if (m_socket != INVALID_SOCKET) {
            ::closesocket(m_socket);
        }
    }
    SOCKET get() const { return m_socket; }
    bool valid() const { return m_socket != INVALID_SOCKET; }

private:
    SOCKET m_socket;
};

// Windows Sockets 2.2, started once for the process, before its first socket. The library
// stays started until the process ends. Without it there is no probe, and so no program.
void start_sockets_once() {
    static const bool started = [] {
        WSADATA data{};
        if (const int error = ::WSAStartup(MAKEWORD(2, 2), &data); error != 0) {
            fatal::stop("unable to start Windows Sockets 2.2: " +
                        win32::system_error_text(static_cast<unsigned long>(error)));
        }
        return true;
    }();
    static_cast<void>(started);
}

} // namespace

bool connect_to_loopback(std::uint16_t port) {
    start_sockets_once();
    // WSA_FLAG_NO_HANDLE_INHERIT keeps the probe's socket out of the launcher.
    const Socket socket(::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                     WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
    if (!socket.valid()) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(port);
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    // The sockets API takes the generic address type.
    return ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
           0;
}

} // namespace tarnwick::platform
