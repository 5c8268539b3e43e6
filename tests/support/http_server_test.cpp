/*
 * Checks the server from outside, through real sockets on a free port. send_request() writes one
 * raw request and reads until the connection closes, so it relies on the server closing after each
 * answer; get() builds the usual request on top of it. The tests compare whole answers where the
 * exact headers matter, and search for a status or a body where they do not.
 */
#include "tests/support/http_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;

// Sends the request text over a new connection and returns everything the server answered.
std::string send_request(std::uint16_t port, const std::string& request) {
    const FileDescriptor connection(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
        0) {
        return "connect failed";
    }
    (void)!::send(connection.get(), request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    for (;;) {
        // Zero means the server closed its side, which marks the end of the answer; an error ends
        // it too. A connection closed without an answer therefore gives an empty string.
        const auto received = ::recv(connection.get(), buffer, sizeof buffer, 0);
        if (received <= 0) {
            return answer;
        }
        answer.append(buffer, static_cast<std::size_t>(received));
    }
}

std::string get(std::uint16_t port, const std::string& target) {
    return send_request(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

TEST(HttpServer, AnswersFromItsRoutesAndRecordsEveryTarget) {
    auto server = HttpServer::start({{"/page.html", {"text/html; charset=utf-8", "<p>hi</p>"}},
                                     {"/data.json", {"application/json", "{}"}}});
    ASSERT_TRUE(server.has_value()) << server.error();
    const auto port = (*server)->port();

    // The route is found by "/page.html" alone, while the query and fragment remain in the
    // recorded target. The length 9 is that of "<p>hi</p>".
    EXPECT_EQ(get(port, "/page.html?x=1#f"),
              "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
              "Content-Length: 9\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n"
              "<p>hi</p>");
    EXPECT_EQ(get(port, "/missing"),
              "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain; charset=utf-8\r\n"
              "Content-Length: 10\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n"
              "not found\n");
    EXPECT_EQ(send_request(port, "HEAD /data.json HTTP/1.1\r\n\r\n"),
              "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
              "Content-Length: 2\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n");
    // The first 32 characters are the status line up to and including its carriage return.
    EXPECT_EQ(send_request(port, "POST /data.json HTTP/1.1\r\n\r\n").substr(0, 32),
              "HTTP/1.1 405 Method Not Allowed\r");

    // All four requests are listed, including the 404 and the 405, and "/data.json" appears twice
    // because repeats are kept.
    EXPECT_EQ(
        (*server)->request_targets(),
        (std::vector<std::string>{"/page.html?x=1#f", "/missing", "/data.json", "/data.json"}));
    EXPECT_EQ((*server)->url("/page.html"),
              "http://127.0.0.1:" + std::to_string(port) + "/page.html");
}

TEST(HttpServer, RoutesCanChangeWhileItRuns) {
    auto server = HttpServer::start({});
    ASSERT_TRUE(server.has_value()) << server.error();
    // This first request shows that the path is unknown before the route is added, so the 200
    // below can only come from set_route().
    EXPECT_NE(get((*server)->port(), "/late").find(" 404 "), std::string::npos);
    (*server)->set_route("/late", {"text/plain", "here"});
    const auto answer = get((*server)->port(), "/late");
    EXPECT_NE(answer.find(" 200 "), std::string::npos);
    EXPECT_TRUE(answer.ends_with("\r\n\r\nhere"));
}

TEST(HttpServer, ADelayedAnswerDoesNotHoldUpOthers) {
    // The 60 s delay is far longer than the test should take, so the slow answer is still pending
    // when the fast one is fetched and the server stops.
    auto server = HttpServer::start(
        {{"/slow", {"text/plain", "slow", 200, 60s}}, {"/fast", {"text/plain", "fast"}}});
    ASSERT_TRUE(server.has_value()) << server.error();
    const auto port = (*server)->port();
    std::string slow_answer = "not finished";
    std::thread slow([&] { slow_answer = get(port, "/slow"); });
    // Ensures that the slow request has reached the server before the fast one is sent; otherwise
    // the test could pass without the two ever overlapping.
    ASSERT_TRUE((*server)->wait_for_request("/slow", 10s).has_value());
    EXPECT_TRUE(get(port, "/fast").ends_with("fast"));
    // Stopping cuts the delayed answer short: the connection closes without one.
    (*server)->stop();
    // The join must come before slow_answer is read, as the other thread writes it.
    slow.join();
    // Empty rather than "not finished" shows that get() returned and that no byte was sent.
    EXPECT_EQ(slow_answer, "");
}

TEST(HttpServer, WaitForRequestGivesUpAtTheTimeLimit) {
    auto server = HttpServer::start({});
    ASSERT_TRUE(server.has_value()) << server.error();
    EXPECT_EQ((*server)->wait_for_request("/never", 50ms), std::nullopt);
    (void)get((*server)->port(), "/report?a=1");
    // The request was recorded before this call, so it is found at once without using up the 5 s.
    EXPECT_EQ((*server)->wait_for_request("/report", 5s), "/report?a=1");
}

TEST(HttpServer, AnOccupiedPortIsReported) {
    auto first = HttpServer::start({});
    ASSERT_TRUE(first.has_value()) << first.error();
    const auto port = (*first)->port();
    // The first server still holds the port, so binding it again must fail even though the
    // listener sets SO_REUSEADDR.
    auto second = HttpServer::start({}, port);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), "cannot listen on 127.0.0.1:" + std::to_string(port) + ": errno " +
                                  std::to_string(EADDRINUSE));
}

} // namespace
} // namespace tarnwick::testing
