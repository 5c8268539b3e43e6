#pragma once

#include "tests/support/loopback_listener.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tarnwick::testing {

// Owns one file descriptor and closes it.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor) : m_descriptor(descriptor) {}
    FileDescriptor(FileDescriptor&& other) noexcept : m_descriptor(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    int get() const { return m_descriptor; }
    bool valid() const { return m_descriptor >= 0; }
    int release() { return std::exchange(m_descriptor, -1); }

private:
    int m_descriptor = -1;
};

// What the server answers for one path.
struct HttpResponse {
    std::string content_type = "text/html; charset=utf-8";
    std::string body;
    int status = 200;
    // How long the server waits before it answers, to keep a navigation pending.
    std::chrono::milliseconds delay{0};
};

// Request paths (the query left out) mapped to their answers; every other path gets a 404.
using HttpRoutes = std::map<std::string, HttpResponse, std::less<>>;

// A small HTTP/1.1 server for tests on 127.0.0.1 only. It answers GET and HEAD requests from
// the routes, one connection per request ("Connection: close"), each on its own thread, so a
// delayed answer never holds up the others. It records every request target in the order
// the requests arrived.
class HttpServer {
public:
    // Listens on 127.0.0.1 at the port (0 picks a free one) and starts serving.
    static std::expected<std::unique_ptr<HttpServer>, std::string> start(HttpRoutes routes,
                                                                         std::uint16_t port = 0);

    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;
    // Stops serving and waits for every connection thread.
    ~HttpServer();

    std::uint16_t port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by the path.
    std::string url(std::string_view path) const;

    // Adds or replaces the answer for a path while the server runs.
    void set_route(std::string path, HttpResponse response);

    // Every request target received so far ("/page?x=1"), in order of arrival.
    std::vector<std::string> request_targets() const;
    // Waits until a request target that starts with the prefix has arrived, and returns the
    // first such target; nullopt when none arrived within the time limit.
    std::optional<std::string> wait_for_request(std::string_view prefix,
                                                std::chrono::milliseconds time_limit) const;

    // Stops accepting, cuts short every delayed answer and joins the threads. Idempotent.
    void stop();

private:
    // Only start() makes servers: the key keeps the constructor to it.
    struct ConstructionKey {};

public:
    HttpServer(ConstructionKey key, LoopbackListener listener, std::uint16_t port,
               HttpRoutes routes, FileDescriptor wake_read, FileDescriptor wake_write);

private:
    void accept_loop();
    void serve(FileDescriptor connection);
    std::optional<std::string> first_target_with_prefix(std::string_view prefix) const;

    LoopbackListener m_listener;
    std::uint16_t m_port;
    // A pipe that becomes readable when the server stops, waking every waiting thread.
    FileDescriptor m_wake_read;
    FileDescriptor m_wake_write;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    HttpRoutes m_routes;
    std::vector<std::string> m_targets;
    std::vector<std::thread> m_connections;
    bool m_stopping = false;
    std::thread m_acceptor;
};

} // namespace tarnwick::testing
