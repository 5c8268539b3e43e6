// A stand-in for the service manager's command line, for end-to-end tests of the server
// bootstrap. It appends its arguments, one per line, to $FAKE_SYSTEMCTL_LOG. When
// $FAKE_SYSTEMCTL_LISTEN names a port, it leaves a listener on 127.0.0.1 at that port
// behind (a detached child that accepts connections for at most 60 s and writes its process
// id to $FAKE_SYSTEMCTL_LOG.pid), the way a started service would.
#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int listen_on(std::uint16_t port) {
    const int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(descriptor, 16) != 0) {
        std::_Exit(2);
    }
    return descriptor;
}

} // namespace

int main(int argc, char** argv) {
    const char* log = std::getenv("FAKE_SYSTEMCTL_LOG");
    if (log != nullptr) {
        std::ofstream file(log, std::ios::app);
        for (int i = 1; i < argc; ++i) {
            file << argv[i] << '\n';
        }
    }
    const char* port = std::getenv("FAKE_SYSTEMCTL_LISTEN");
    if (port == nullptr) {
        return 0;
    }
    // The listener is bound before this process exits, so the service is up when it returns.
    const int listener = listen_on(static_cast<std::uint16_t>(std::stoi(port)));
    const pid_t child = ::fork();
    if (child != 0) {
        return child > 0 ? 0 : 1;
    }
    ::setsid();
    // Let go of the standard streams, so that whoever reads our parent's output is not kept
    // waiting by the listener.
    ::close(STDIN_FILENO);
    ::close(STDOUT_FILENO);
    ::close(STDERR_FILENO);
    if (log != nullptr) {
        std::ofstream(std::string(log) + ".pid") << ::getpid() << '\n';
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        const int connection = ::accept(listener, nullptr, nullptr);
        if (connection >= 0) {
            ::close(connection);
        }
    }
    return 0;
}
