// The Windows backend's end of the page bridge: which web messages reach the shell, with which
// address, and which replies reach the page. Portable: it runs on Linux and under Wine.

#include "shell/win32/page_bridge.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace shell::win32 {
namespace {

constexpr const char* page = "http://127.0.0.1:7777/";
const std::string stale_reply =
    R"(,"ok":false,"message":"the page that sent the command is no longer shown"})";

// A bridge whose shell records each request and keeps its reply, and whose posts are recorded.
struct Recorder {
    std::vector<std::string> posted;
    std::vector<PageRequest> requests;
    std::vector<PageReply> replies;
    PageBridge bridge{[this](PageRequest request, PageReply reply) {
                          requests.push_back(std::move(request));
                          replies.push_back(std::move(reply));
                      },
                      [this](const std::string& json) { posted.push_back(json); }};
};

TEST(Win32PageBridge, ADocumentLearnsItsGenerationAndItsRequestsCarryItsAddress) {
    Recorder shell;
    shell.bridge.take("hello", "about:blank");
    shell.bridge.commit(page);
    shell.bridge.take("hello", page);
    EXPECT_EQ(shell.posted, (std::vector<std::string>{R"({"kind":"hello","generation":0})",
                                                      R"({"kind":"hello","generation":1})"}));

    shell.bridge.take(R"(request 1 7 "plugin:window|close")", "http://127.0.0.1:7777/settings");
    ASSERT_EQ(shell.requests.size(), 1u);
    EXPECT_EQ(shell.requests[0].command, "plugin:window|close");
    EXPECT_EQ(shell.requests[0].page_url, page);
    shell.replies[0](std::string("true"));
    EXPECT_EQ(shell.posted.back(),
              R"({"kind":"reply","generation":1,"id":7,"ok":true,"value":true})");
}

// What the shell never sees: another document's requests, and messages not of the bridge.
TEST(Win32PageBridge, RequestsOfAnotherDocumentAreRefusedBeforeTheShell) {
    struct Case {
        const char* name;
        const char* message;
        const char* sender;
        std::optional<std::string> posted;
    };
    const Case cases[] = {
        {"an earlier generation", R"(request 1 3 "x")", page,
         R"({"kind":"reply","generation":1,"id":3)" + stale_reply},
        {"a sender of another origin", R"(request 2 4 "x")", "http://127.0.0.1:8080/",
         R"({"kind":"reply","generation":2,"id":4)" + stale_reply},
        {"a sender of no origin", R"(request 2 5 "x")", "about:blank",
         R"({"kind":"reply","generation":2,"id":5)" + stale_reply},
        {"not the bridge's", "request 2 x", page, std::nullopt},
        {"no message at all", "", page, std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Recorder shell;
        shell.bridge.commit("tarnwick://localhost/index.html");
        shell.bridge.commit(page);
        shell.bridge.take(test.message, test.sender);
        EXPECT_TRUE(shell.requests.empty());
        EXPECT_EQ(shell.posted.empty() ? std::nullopt : std::optional(shell.posted.back()),
                  test.posted);
    }
    // A document the web view shows but the bridge does not answer (its error page).
    Recorder shell;
    shell.bridge.commit(page);
    shell.bridge.end();
    shell.bridge.take(R"(request 2 6 "x")", page);
    EXPECT_TRUE(shell.requests.empty());
    EXPECT_EQ(shell.posted,
              std::vector<std::string>{R"({"kind":"reply","generation":2,"id":6)" + stale_reply});
}

TEST(Win32PageBridge, AReplyForADocumentNoLongerShownIsDroppedAndADroppedOneRefuses) {
    Recorder shell;
    shell.bridge.commit(page);
    shell.bridge.take(R"(request 1 1 "first")", page);
    shell.bridge.take(R"(request 1 2 "second")", page);
    ASSERT_EQ(shell.replies.size(), 2u);
    // The shell drops the second reply unanswered: the page hears so.
    shell.replies.pop_back();
    EXPECT_EQ(shell.posted,
              std::vector<std::string>{R"({"kind":"reply","generation":1,"id":2,"ok":false,)"
                                       R"("message":"the shell did not answer the command"})"});
    shell.bridge.commit(page);
    shell.replies[0](std::string("1"));
    EXPECT_EQ(shell.posted.size(), 1u);
}

TEST(Win32PageBridge, WithoutAShellEveryRequestIsRefused) {
    std::vector<std::string> posted;
    PageBridge bridge(nullptr, [&](const std::string& json) { posted.push_back(json); });
    bridge.commit(page);
    bridge.take(R"(request 1 9 "x")", page);
    EXPECT_EQ(posted,
              std::vector<std::string>{R"({"kind":"reply","generation":1,"id":9,"ok":false,)"
                                       R"("message":"the shell takes no page commands"})"});
}

} // namespace
} // namespace shell::win32
