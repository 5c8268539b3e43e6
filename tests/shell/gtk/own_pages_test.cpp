// The program's own pages that a window shows in place of its address's page: the waiting page
// until that page commits, and the unreachable page when a page of the address's origin cannot
// be loaded. Both are committed at the address, so their requests are judged by it; no other
// failed load gains anything.

#include "tests/shell/gtk/gtk_test_fixture.h"

#include <algorithm>

namespace shell::gtk::testing {
namespace {

using nlohmann::json;
using tarnwick::testing::HttpServer;
using tarnwick::testing::pump_for;
using tarnwick::testing::pump_until;

// A page of the program's own that sends one command naming itself and its address.
std::string own_page(const std::string& name) {
    return "<!doctype html><html><body><p>" + name +
           "</p><script>window.__SHELL_TEST_BRIDGE__.invoke('resolve:\"" + name +
           " at ' + location.href + '\"');</script></body></html>";
}

// A port on 127.0.0.1 where nothing listens.
std::uint16_t closed_port() {
    auto server = HttpServer::start({});
    EXPECT_TRUE(server.has_value()) << server.error();
    const auto port = (*server)->port();
    (*server)->stop();
    return port;
}

std::vector<std::string> commands_of(const std::vector<PageRequest>& requests) {
    std::vector<std::string> commands;
    commands.reserve(requests.size());
    for (const auto& request : requests) {
        commands.push_back(request.command + " from " + request.page_url);
    }
    return commands;
}

bool has_request(const std::vector<PageRequest>& requests, const std::string& command) {
    return std::ranges::any_of(
        requests, [&](const PageRequest& request) { return request.command == command; });
}

TEST_F(GtkBackendTest, TheWaitingPageIsShownAtTheAddressUntilTheAddressesPageCommits) {
    auto slow = page_with_script(R"JS(
(async () => { await report("/served", await attempt('resolve:"served"')); })();
)JS");
    slow.delay = 3s;
    serve("/slow.html", slow);
    auto description = frameless_window("waiting", "/slow.html?x=1");
    description.waiting_page = own_page("waiting");
    description.unreachable_page = own_page("unreachable");
    ASSERT_NO_FATAL_FAILURE(open(description));

    // The waiting page is there while the server holds its answer back, and its requests are
    // judged by the address.
    ASSERT_TRUE(pump_until([&] { return !m_requests.empty(); }, wait_limit))
        << "the waiting page sent nothing";
    EXPECT_EQ(m_requests[0].command, "resolve:\"waiting at " + description.url + "\"");
    EXPECT_EQ(m_requests[0].page_url, description.url);
    // The address was asked for at once, and the waiting page shows over its load: the server
    // holds its answer back, and the waiting page stays meanwhile.
    ASSERT_TRUE(pump_until(
        [&] { return m_server->wait_for_request("/slow.html?x=1", 0ms).has_value(); }, wait_limit))
        << "the address was not asked for";
    EXPECT_EQ(m_requests.size(), 1U);
    EXPECT_EQ(wait_for_report("/served"), (json{{"resolved", "served"}}));

    ASSERT_EQ(m_requests.size(), 2U);
    EXPECT_EQ(m_requests[1].command, "resolve:\"served\"");
    EXPECT_EQ(m_requests[1].page_url, description.url);
    // The page was asked for once: the waiting page neither comes from the server nor stops
    // the load that was under way.
    EXPECT_EQ(std::ranges::count(m_server->request_targets(), std::string("/slow.html?x=1")), 1);
}

TEST_F(GtkBackendTest, AFailedLoadOfTheAddressesOriginShowsTheUnreachablePageAtThatAddress) {
    auto description = frameless_window("unreachable", "/");
    description.url = "http://127.0.0.1:" + std::to_string(closed_port()) + "/deep/page.html?q=1";
    description.waiting_page = own_page("waiting");
    description.unreachable_page = own_page("unreachable");
    ASSERT_NO_FATAL_FAILURE(open(description));

    const std::string unreachable = "resolve:\"unreachable at " + description.url + "\"";
    ASSERT_TRUE(pump_until([&] { return has_request(m_requests, unreachable); }, wait_limit))
        << "the unreachable page sent nothing";
    const auto found = std::ranges::find(m_requests, unreachable, &PageRequest::command);
    EXPECT_EQ(found->page_url, description.url);
}

TEST_F(GtkBackendTest, AFailedLoadOfAFrameGainsNothing) {
    // The server's page embeds a frame of its own origin whose answer is cut short: the
    // frame's load fails, and the page, which sends a tick every 100 ms, stays.
    serve("/framed.html", page_with_script(R"JS(
const frame = document.createElement("iframe");
frame.src = "/never.html";
document.body.appendChild(frame);
let tick = 0;
setInterval(() => { tick += 1; attempt('resolve:"tick"'); }, 100);
)JS"));
    auto never = page_with_script("");
    never.delay = 60s;
    serve("/never.html", never);
    auto description = frameless_window("frame-failure", "/framed.html");
    description.unreachable_page = own_page("unreachable");
    ASSERT_NO_FATAL_FAILURE(open(description));
    ASSERT_TRUE(pump_until(
        [&] { return m_server->wait_for_request("/never.html", 0ms).has_value(); }, wait_limit));
    ASSERT_TRUE(pump_until([&] { return !m_requests.empty(); }, wait_limit));
    m_server->stop();
    const auto before = m_requests.size();
    ASSERT_TRUE(pump_until([&] { return m_requests.size() >= before + 10; }, wait_limit))
        << "the page stopped ticking";
    for (const auto& request : m_requests) {
        SCOPED_TRACE(request.command);
        EXPECT_EQ(request.command, "resolve:\"tick\"");
        EXPECT_EQ(request.page_url, m_server->url("/framed.html"));
    }
}

TEST_F(GtkBackendTest, AFailedLoadOfAnotherOriginShowsWebKitsOwnPage) {
    // The server's page leaves for a page of another origin (localhost) where nothing listens:
    // WebKit's own error page shows, at about:blank, not the program's page.
    const auto port = closed_port();
    serve("/leaving.html", page_with_script("location.href = 'http://localhost:" +
                                            std::to_string(port) + "/elsewhere.html';"));
    auto description = frameless_window("other-origin-failure", "/leaving.html");
    description.unreachable_page = own_page("unreachable");
    description.initialization_scripts.push_back(
        {"document.addEventListener('DOMContentLoaded', () => {"
         "  window.__SHELL_TEST_BRIDGE__.invoke('resolve:\"from ' + location.href + '\"');"
         "});",
         ScriptFrames::MainFrameOnly});
    ASSERT_NO_FATAL_FAILURE(open(description));

    ASSERT_TRUE(pump_until([&] { return has_request(m_requests, "resolve:\"from about:blank\""); },
                           wait_limit))
        << "WebKit's error page did not show; the requests: "
        << ::testing::PrintToString(commands_of(m_requests));
    pump_for(500ms);
    EXPECT_EQ(commands_of(m_requests),
              (std::vector<std::string>{"resolve:\"from " + m_server->url("/leaving.html") +
                                            "\" from " + m_server->url("/leaving.html"),
                                        "resolve:\"from about:blank\" from about:blank"}));
}

} // namespace
} // namespace shell::gtk::testing
