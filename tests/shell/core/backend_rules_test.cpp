#include "shell/core/backend_rules.h"
#include "tests/support/result_matchers.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace shell {
namespace {

using test_support::ErrorIs;
using test_support::IsOk;

// A loop of the kind every backend runs, driven by the rule: what it did, in order.
struct ScriptedLoop {
    LoopExit exit;
    std::vector<std::string> log;

    int run(const std::function<void()>& inside) {
        if (const auto code = exit.start()) {
            log.push_back("returned at once with " + std::to_string(*code));
            return *code;
        }
        log.emplace_back("ready");
        inside();
        return exit.finish();
    }
    void request(int code) {
        if (exit.request(code)) {
            log.push_back("woke the loop for " + std::to_string(code));
        }
    }
};

TEST(LoopExit, TheFirstCodeWinsAndWakesTheRunningLoopOnce) {
    ScriptedLoop loop;
    const int code = loop.run([&] {
        loop.request(3);
        loop.request(5);
    });
    EXPECT_EQ(code, 3);
    EXPECT_EQ(loop.log, (std::vector<std::string>{"ready", "woke the loop for 3"}));
    EXPECT_FALSE(loop.exit.running());
}

TEST(LoopExit, AnExitBeforeTheRunEndsThatRunAtOnceAndOnlyThatOne) {
    ScriptedLoop loop;
    loop.request(7);
    loop.request(9);
    EXPECT_EQ(loop.run([] {}), 7);
    // The code was consumed: the next loop runs, and ends with 0 when nobody asks it to end.
    EXPECT_EQ(loop.run([] {}), 0);
    EXPECT_EQ(loop.log, (std::vector<std::string>{"returned at once with 7", "ready"}));
}

TEST(LoopExit, EachRunConsumesTheCodeItEndedWith) {
    ScriptedLoop loop;
    EXPECT_EQ(loop.run([&] { loop.request(2); }), 2);
    EXPECT_EQ(loop.run([&] { loop.request(4); }), 4);
    EXPECT_EQ(loop.log, (std::vector<std::string>{"ready", "woke the loop for 2", "ready",
                                                  "woke the loop for 4"}));
}

TEST(AssetSchemeRegistration, HoldsTheSchemeUntilTheFirstWebViewAndRefusesItAfter) {
    AssetSchemeRegistration registration;
    EXPECT_FALSE(registration.registered());

    const auto answer = [](std::string_view) { return AssetResponse{}; };
    ASSERT_THAT(registration.register_scheme("first", answer), IsOk());
    // Before the first web view a later registration replaces the earlier one.
    ASSERT_THAT(registration.register_scheme("tarnwick", answer), IsOk());
    EXPECT_TRUE(registration.registered());
    EXPECT_EQ(registration.scheme(), "tarnwick");

    registration.close();
    EXPECT_THAT(registration.register_scheme("late", answer),
                ErrorIs("the shell's own scheme must be registered before the first web view"));
    // What the first web view took stays as it was.
    EXPECT_EQ(registration.scheme(), "tarnwick");
    EXPECT_TRUE(registration.registered());
}

} // namespace
} // namespace shell
