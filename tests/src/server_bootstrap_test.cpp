#include "src/server_bootstrap.h"
#include "tests/support/loopback_listener.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

TEST(ReadServerPort, ParsesOnlyAnOptionalPlusAndDecimalDigitsUpTo65535) {
    struct Case {
        std::optional<std::string_view> value;
        ServerPort expected;
    };
    const Case cases[] = {
        {std::nullopt, 7777},
        {"8080", 8080},
        {"+8080", 8080},
        {"007777", 7777},
        {"65535", 65535},
        {"0", 0},
        {"+0", 0},
        {"00000000000000000080", 80},
        {"", 7777},
        {"+", 7777},
        {"-", 7777},
        {"-1", 7777},
        {" 8080", 7777},
        {"8080 ", 7777},
        {"80 80", 7777},
        {"\t8080", 7777},
        {"8080\n", 7777},
        {"80a", 7777},
        {"0x1F90", 7777},
        {"65536", 7777},
        {"99999", 7777},
        {"++80", 7777},
        {"+-80", 7777},
        {"-0", 7777},
        {"8_080", 7777},
        {"8,080", 7777},
        {"99999999999999999999999", 7777},
        {"\xef\xbc\x98\xef\xbc\x90", 7777}, // full-width digits are not ASCII digits
        {"\xff\xfe", 7777},                 // not UTF-8 at all
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.value ? "\"" + std::string(*test.value) + "\"" : "unset");
        EXPECT_EQ(parse_server_port(test.value), test.expected);
    }
}

TEST(ProbeServer, ConnectsToAListenerAndFailsOnAClosedPort) {
    testing::LoopbackListener listener;
    EXPECT_TRUE(probe_server(listener.port()));
    // The probe closes its connection at once; the listener sees exactly one connection.
    EXPECT_EQ(listener.drain(), 1);

    const auto closed = testing::unused_loopback_port();
    EXPECT_FALSE(probe_server(closed));
}

// A clock that only moves when the code under test sleeps, and a server that opens (and
// closes) at chosen virtual times. Every probe and the launch are logged with the time.
class VirtualServer : public platform::Clock {
public:
    TimePoint now() override { return m_now; }
    void sleep_for(std::chrono::nanoseconds duration) override {
        m_now += duration;
        ++sleeps;
    }

    bool probe(ServerPort) {
        const auto elapsed = m_now - TimePoint{};
        const bool open = answers ? answers(elapsed, probes.size()) : false;
        probes.push_back({elapsed, open});
        return open;
    }
    void open_at(std::chrono::nanoseconds when) {
        answers = [when](std::chrono::nanoseconds at, std::size_t) { return at >= when; };
    }
    void launch() {
        launched_at.push_back(m_now - TimePoint{});
        m_now += launcher_runs_for;
    }

    ServerWaitServices services() {
        return {.clock = *this,
                .probe = [this](ServerPort port) { return probe(port); },
                .launch = [this] { launch(); }};
    }

    struct Probe {
        std::chrono::nanoseconds at;
        bool answered;
    };
    // Whether the probe made at a time, with its index, is answered; never when unset.
    std::function<bool(std::chrono::nanoseconds, std::size_t)> answers;
    std::chrono::nanoseconds launcher_runs_for{0};
    std::vector<Probe> probes;
    std::vector<std::chrono::nanoseconds> launched_at;
    int sleeps = 0;

private:
    TimePoint m_now{};
};

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(WaitForServer, AServerAlreadyListeningNeedsOneProbeAndNoLauncher) {
    VirtualServer server;
    server.open_at(seconds(0));
    EXPECT_TRUE(wait_for_server(7777, server.services()));
    EXPECT_EQ(server.probes.size(), 1U);
    EXPECT_TRUE(server.launched_at.empty());
    EXPECT_EQ(server.sleeps, 0);
}

TEST(WaitForServer, AServerOpeningFiveSecondsIntoTheWaitEndsAtTheNextProbePlusOneMore) {
    VirtualServer server;
    server.launcher_runs_for = seconds(3);
    server.open_at(seconds(3) + seconds(5) + milliseconds(50)); // between two probes
    EXPECT_TRUE(wait_for_server(7777, server.services()));

    ASSERT_EQ(server.launched_at.size(), 1U);
    EXPECT_EQ(server.launched_at[0], seconds(0));
    // The first probe, then one every 100 ms from the launcher's end: 3.0 s, 3.1 s, ... The
    // first answer comes at 8.1 s, and exactly one more probe follows it at the same moment.
    ASSERT_GE(server.probes.size(), 3U);
    const auto& last = server.probes[server.probes.size() - 1];
    const auto& before_last = server.probes[server.probes.size() - 2];
    EXPECT_TRUE(before_last.answered);
    EXPECT_EQ(before_last.at, seconds(8) + milliseconds(100));
    EXPECT_TRUE(last.answered);
    EXPECT_EQ(last.at, before_last.at);
    for (std::size_t i = 0; i + 2 < server.probes.size(); ++i) {
        EXPECT_FALSE(server.probes[i].answered) << "probe " << i;
    }
    EXPECT_EQ(server.probes.size(), 1U + 52U + 1U);
}

TEST(WaitForServer, AServerThatNeverOpensGetsTwentySecondsAfterTheLauncherThenOneFinalProbe) {
    VirtualServer server;
    server.launcher_runs_for = seconds(42); // a slow launcher does not eat into the wait
    EXPECT_FALSE(wait_for_server(7777, server.services()));

    // Loop probes at 42.0 s, 42.1 s, ... 62.0 s (201 of them), then the final probe.
    EXPECT_EQ(server.probes.size(), 1U + 201U + 1U);
    EXPECT_EQ(server.probes.back().at, seconds(62));
    EXPECT_EQ(server.probes[server.probes.size() - 2].at, seconds(62));
    EXPECT_EQ(server.sleeps, 200);
    EXPECT_EQ(server.launched_at.size(), 1U);
}

TEST(WaitForServer, AServerThatAnswersInTheLoopButNotAtTheFinalProbeFails) {
    VirtualServer server;
    // Only the probe at 2 s in the loop gets an answer; the final probe right after it does not.
    server.answers = [](std::chrono::nanoseconds at, std::size_t index) {
        return at == seconds(2) && index == 21;
    };
    EXPECT_FALSE(wait_for_server(7777, server.services()));
    EXPECT_EQ(server.probes.size(), 1U + 21U + 1U);
    EXPECT_TRUE(server.probes[21].answered);
    EXPECT_FALSE(server.probes.back().answered);
    EXPECT_EQ(server.launched_at.size(), 1U);
}

} // namespace
} // namespace tarnwick
