/*
 * Answers HTTP requests from a table of routes, with one accepting thread and a further thread per
 * connection. start() opens the listener and a pipe before the acceptor runs; each accepted socket
 * moves into serve(), which reads the head, records the target, picks an answer and sends it. One
 * mutex guards the routes, the targets and the stop flag, and m_changed signals both a new target
 * and stopping. stop() uses the pipe as well as the condition variable, because a thread may be
 * blocked in either poll() or a timed wait.
 */
#include "tests/support/http_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarnwick::testing {

namespace {

// How long a connection may take to send its request head, and how big the head may be.
constexpr int request_time_limit_ms = 5000;
// Checked before each read of up to 4096 bytes, so a head may reach 65536 + 4096 = 69632 bytes
// before it is refused.
constexpr std::size_t request_head_limit = std::size_t{64} * 1024;

std::string reason_phrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    default:
        return "Status";
    }
}

// Waits until the descriptor is readable; false when the server stops or the time runs out.
bool wait_readable(int descriptor, int wake, int time_limit_ms) {
    pollfd watched[2] = {{descriptor, POLLIN, 0}, {wake, POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(watched, 2, time_limit_ms);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // The wake pipe wins: when both descriptors are ready the answer is still false, so a
        // stopping server takes on no more input.
        return ready > 0 && watched[1].revents == 0 && watched[0].revents != 0;
    }
}

// send() may take only part of the data, so the rest is retried from where it ended. MSG_NOSIGNAL
// turns a vanished client into an error return instead of a SIGPIPE that would end the process; on
// an error the remainder is dropped.
void send_all(int descriptor, std::string_view data) {
    while (!data.empty()) {
        const auto sent = ::send(descriptor, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return;
        }
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
}

} // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
        // release() leaves -1 in the source, so just one object closes the descriptor.
        m_descriptor = other.release();
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
}

std::expected<std::unique_ptr<HttpServer>, std::string> HttpServer::start(HttpRoutes routes,
                                                                          std::uint16_t port) {
    auto listener = LoopbackListener::open(port);
    if (!listener) {
        return std::unexpected(std::move(listener.error()));
    }
    int wake[2] = {-1, -1};
    if (::pipe2(wake, O_CLOEXEC) != 0) {
        return std::unexpected(std::string("pipe failed: errno ") + std::to_string(errno));
    }
    const std::uint16_t listening_port = listener->port();
    auto server = std::make_unique<HttpServer>(ConstructionKey{}, std::move(*listener),
                                               listening_port, std::move(routes),
                                               FileDescriptor(wake[0]), FileDescriptor(wake[1]));
    // The thread starts only after construction is complete, and keeps a plain pointer: the object
    // stays at its heap address when the unique_ptr moves, and its destructor joins the thread.
    server->m_acceptor = std::thread([raw = server.get()] { raw->accept_loop(); });
    return server;
}

HttpServer::HttpServer(ConstructionKey /*key*/, LoopbackListener listener, std::uint16_t port,
                       HttpRoutes routes, FileDescriptor wake_read, FileDescriptor wake_write)
    : m_listener(std::move(listener)), m_port(port), m_wake_read(std::move(wake_read)),
      m_wake_write(std::move(wake_write)), m_routes(std::move(routes)) {}

HttpServer::~HttpServer() {
    stop();
}

std::string HttpServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

void HttpServer::set_route(std::string path, HttpResponse response) {
    const std::lock_guard lock(m_mutex);
    m_routes.insert_or_assign(std::move(path), std::move(response));
}

std::vector<std::string> HttpServer::request_targets() const {
    const std::lock_guard lock(m_mutex);
    return m_targets;
}

// The caller must hold m_mutex, since connection threads append to the list.
std::optional<std::string> HttpServer::first_target_with_prefix(std::string_view prefix) const {
    for (const auto& target : m_targets) {
        if (target.starts_with(prefix)) {
            return target;
        }
    }
    return std::nullopt;
}

std::optional<std::string>
HttpServer::wait_for_request(std::string_view prefix, std::chrono::milliseconds time_limit) const {
    std::unique_lock lock(m_mutex);
    std::optional<std::string> found;
    // The predicate runs before the first sleep, so a request that arrived earlier counts too. It
    // stores the match in found while the lock is held; stop() also notifies, but without a match
    // the wait goes on to its limit.
    m_changed.wait_for(lock, time_limit, [&] {
        found = first_target_with_prefix(prefix);
        return found.has_value();
    });
    return found;
}

void HttpServer::stop() {
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopping) {
            return;
        }
        m_stopping = true;
    }
    // Ends the delays in serve(); the byte written next ends the polls. Nobody reads that byte, so
    // the pipe stays readable for every thread that polls it later.
    m_changed.notify_all();
    const char byte = 0;
    (void)!::write(m_wake_write.get(), &byte, 1);
    // Joined without holding the mutex, because the acceptor and the connection threads need it to
    // finish.
    if (m_acceptor.joinable()) {
        m_acceptor.join();
    }
    // The acceptor has ended, so nobody adds to the list any more.
    for (auto& connection : m_connections) {
        connection.join();
    }
    m_connections.clear();
}

void HttpServer::accept_loop() {
    for (;;) {
        // With -1 there is no time limit, so an idle server waits here until stop() writes to the
        // pipe.
        if (!wait_readable(static_cast<int>(m_listener.descriptor()), m_wake_read.get(), -1)) {
            return;
        }
        FileDescriptor connection(
            ::accept4(static_cast<int>(m_listener.descriptor()), nullptr, nullptr, SOCK_CLOEXEC));
        // The client may be gone between poll() and accept4(); the listener does not block, so
        // this fails at once and the loop polls again.
        if (!connection.valid()) {
            continue;
        }
        const std::lock_guard lock(m_mutex);
        if (m_stopping) {
            return;
        }
        // The lambda is mutable so that it can move the descriptor on to serve(), which closes the
        // connection on whichever path it returns. Finished threads stay in the list until stop()
        // joins them.
        m_connections.emplace_back(
            [this, owned = std::move(connection)]() mutable { serve(std::move(owned)); });
    }
}

void HttpServer::serve(FileDescriptor connection) {
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (head.size() > request_head_limit ||
            !wait_readable(connection.get(), m_wake_read.get(), request_time_limit_ms)) {
            return;
        }
        char buffer[4096];
        const auto received = ::recv(connection.get(), buffer, sizeof buffer, 0);
        if (received <= 0) {
            return;
        }
        head.append(buffer, static_cast<std::size_t>(received));
    }

    // The request line: method, target and version, separated by single spaces.
    const std::string_view line = std::string_view(head).substr(0, head.find("\r\n"));
    const auto first_space = line.find(' ');
    const auto second_space = line.find(' ', first_space + 1);
    if (first_space == std::string_view::npos || second_space == std::string_view::npos) {
        return;
    }
    const std::string method(line.substr(0, first_space));
    // For "GET /page.html?x=1 HTTP/1.1" the spaces are at 3 and 18, so the target is the 18 - 3 -
    // 1 = 14 characters from index 4, and the path below is "/page.html".
    const std::string target(line.substr(first_space + 1, second_space - first_space - 1));
    const std::string path = target.substr(0, target.find_first_of("?#"));

    HttpResponse response;
    {
        std::unique_lock lock(m_mutex);
        // Recorded before the method, the route and the delay are looked at, so refused and
        // unknown requests are listed too, and wait_for_request() can return while the answer is
        // still pending.
        m_targets.push_back(target);
        m_changed.notify_all();
        const auto found = m_routes.find(path);
        if (method != "GET" && method != "HEAD") {
            response = {"text/plain; charset=utf-8", "method not allowed\n", 405, {}};
        } else if (found == m_routes.end()) {
            response = {"text/plain; charset=utf-8", "not found\n", 404, {}};
        } else {
            // A copy, so set_route() may replace the entry during the delay without changing this
            // answer.
            response = found->second;
        }
        // The wait releases the mutex, which lets other connections proceed. It returns true only
        // when the server is stopping, and then the connection closes without an answer.
        if (response.delay.count() > 0 &&
            m_changed.wait_for(lock, response.delay, [this] { return m_stopping; })) {
            return;
        }
    }

    std::string answer = "HTTP/1.1 " + std::to_string(response.status) + " " +
                         reason_phrase(response.status) + "\r\n" +
                         "Content-Type: " + response.content_type + "\r\n" +
                         "Content-Length: " + std::to_string(response.body.size()) + "\r\n" +
                         "Cache-Control: no-store\r\n" + "Connection: close\r\n\r\n";
    // HEAD gets the same headers, including the length of the body it would have had, but no body.
    if (method == "GET") {
        answer += response.body;
    }
    send_all(connection.get(), answer);
    ::shutdown(connection.get(), SHUT_WR);
}

} // namespace tarnwick::testing
