// The backend-neutral part of the page-command bridge: the page global's script, which
// document's requests are taken, and the reply that settles each request once.

#include "shell/core/page_bridge/protocol.h"
#include "shell/core/page_bridge/script.h"
#include "tests/support/result_matchers.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace shell {
namespace {

using test_support::ErrorIs;
using test_support::IsOk;

// The global's name is written into the bridge's script text, so only plain identifiers pass.
TEST(PageBridgeScript, DefinesTheNamedGlobalAndRefusesNamesThatAreNotIdentifiers) {
    const auto script = page_bridge::page_script("__APP_BRIDGE__");
    ASSERT_TRUE(script.has_value());
    EXPECT_NE(script->find("\"__APP_BRIDGE__\""), std::string::npos);

    for (const char* name : {"", "1bridge", "a-b", "x\"); alert(1); (\"", "a b", "é", "a.b"}) {
        SCOPED_TRACE(name);
        const auto refused = page_bridge::page_script(name);
        ASSERT_THAT(refused, ErrorIs(std::string("the page bridge's global \"") + name +
                                     "\" is not a plain script identifier"));
    }
    EXPECT_TRUE(page_bridge::page_script("$_x9").has_value());
}

TEST(CommittedDocument, TakesOnlyTheRequestsOfTheDocumentThatCommittedLast) {
    page_bridge::CommittedDocument document;
    const std::string stale = page_bridge::stale_document_message;
    const auto expect_taken = [&](std::uint64_t generation, const std::string& page_url) {
        const auto taken = document.page_url_of(generation);
        ASSERT_THAT(taken, IsOk());
        EXPECT_EQ(*taken, page_url);
    };
    const auto expect_refused = [&](std::uint64_t generation) {
        const auto refused = document.page_url_of(generation);
        ASSERT_FALSE(refused.has_value()) << *refused;
        EXPECT_EQ(refused.error().message, stale);
    };

    // Before the first commit nothing is shown, not even at the generation the backend gives.
    {
        SCOPED_TRACE("before the first commit");
        EXPECT_EQ(document.generation(), 0U);
        expect_refused(0);
    }
    document.commit("http://127.0.0.1:8000/first.html");
    const auto first = document.generation();
    {
        SCOPED_TRACE("the first page");
        expect_taken(first, "http://127.0.0.1:8000/first.html");
        expect_refused(0);
        expect_refused(first + 1);
    }
    document.commit("http://localhost:9000/second.html");
    const auto second = document.generation();
    {
        SCOPED_TRACE("the second page");
        EXPECT_GT(second, first);
        expect_taken(second, "http://localhost:9000/second.html");
        expect_refused(first);
    }
    document.end();
    {
        SCOPED_TRACE("after the web process ended");
        expect_refused(second);
        expect_refused(document.generation());
    }
    // A reload of the same address is a document of its own.
    document.commit("http://localhost:9000/second.html");
    {
        SCOPED_TRACE("the second page loaded again");
        EXPECT_GT(document.generation(), second);
        expect_refused(second);
        expect_taken(document.generation(), "http://localhost:9000/second.html");
    }
}

// The page script and a backend's own script meet on the document's events.
TEST(PageBridgeScript, SpeaksThroughTheRequestAndReplyEvents) {
    const auto script = page_bridge::page_script("bridge");
    ASSERT_TRUE(script.has_value());
    EXPECT_NE(script->find("\"" + std::string(page_bridge::request_event) + "\""),
              std::string::npos);
    EXPECT_NE(script->find("\"" + std::string(page_bridge::reply_event) + "\""), std::string::npos);
}

TEST(PageBridgeReply, SettlesOnceFromAnyCopyAndRefusesWhenDropped) {
    std::vector<Result<std::string>> settled;
    const auto record = [&](const Result<std::string>& result) { settled.push_back(result); };
    {
        SCOPED_TRACE("answered by a copy, then by the original, then dropped");
        PageReply reply = page_bridge::make_reply(record);
        PageReply copy = reply;
        copy(std::string("{\"ok\":1}"));
        reply(fail("too late"));
        reply = nullptr;
        copy = nullptr;
        ASSERT_EQ(settled.size(), 1U);
        ASSERT_TRUE(settled[0].has_value());
        EXPECT_EQ(*settled[0], "{\"ok\":1}");
    }
    settled.clear();
    {
        SCOPED_TRACE("dropped unanswered");
        PageReply reply = page_bridge::make_reply(record);
        PageReply copy = reply;
        reply = nullptr;
        EXPECT_TRUE(settled.empty()) << "settled while a copy is alive";
        copy = nullptr;
        ASSERT_EQ(settled.size(), 1U);
        ASSERT_THAT(settled[0], ErrorIs(page_bridge::unanswered_message));
    }
    settled.clear();
    {
        SCOPED_TRACE("refused");
        PageReply reply = page_bridge::make_reply(record);
        reply(fail("not allowed"));
        reply = nullptr;
        ASSERT_EQ(settled.size(), 1U);
        ASSERT_THAT(settled[0], ErrorIs("not allowed"));
    }
}

} // namespace
} // namespace shell
