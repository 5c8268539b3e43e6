/*
 * Checks the matchers that other tests use on results: that they tell a value from an error, read
 * both the shell's error type and a plain string error, and explain a mismatch in useful words.
 * The explanations are obtained by running a matcher by hand against a string listener.
 */
#include "shell/core/result.h"
#include "tests/support/result_matchers.h"

#include <expected>
#include <gtest/gtest.h>
#include <string>

namespace test_support {
namespace {

using ::testing::Eq;
using ::testing::Not;

// What the matcher says of the value when it does not match.
template <typename Matcher, typename Value>
std::string explanation(const Matcher& matcher, const Value& value) {
    ::testing::StringMatchResultListener listener;
    // A matcher that accepts the value leaves no mismatch to explain, so that fails the test as
    // well.
    EXPECT_FALSE(::testing::ExplainMatchResult(matcher, value, &listener));
    return listener.str();
}

TEST(ResultMatchers, TellAValueFromAShellError) {
    const shell::Result<int> value = 7;
    const shell::Result<int> failure = shell::fail("no number");

    EXPECT_THAT(value, IsOk());
    EXPECT_THAT(failure, Not(IsOk()));
    EXPECT_THAT(value, IsOkAndHolds(Eq(7)));
    EXPECT_THAT(value, Not(IsOkAndHolds(Eq(8))));
    EXPECT_THAT(failure, ErrorIs("no number"));
    // The whole message is compared: one letter more is already another error.
    EXPECT_THAT(failure, Not(ErrorIs("no numbers")));
    EXPECT_THAT(value, Not(ErrorIs("no number")));
}

TEST(ResultMatchers, ReadAResultWhoseErrorIsAText) {
    const std::expected<void, std::string> failure = std::unexpected(std::string("closed"));
    EXPECT_THAT(failure, ErrorIs("closed"));
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument.
    EXPECT_THAT((std::expected<void, std::string>{}), IsOk());
}

TEST(ResultMatchers, NameTheErrorWhenAResultThatShouldHoldAValueFailed) {
    const shell::Result<int> failure = shell::fail("the window has been destroyed");
    EXPECT_EQ(explanation(IsOk(), failure), "fails with \"the window has been destroyed\"");
    EXPECT_EQ(explanation(IsOkAndHolds(Eq(1)), failure),
              "fails with \"the window has been destroyed\"");
    // The explanation quotes the error that was found, not the one asked for.
    EXPECT_EQ(explanation(ErrorIs("other"), failure),
              "fails with \"the window has been destroyed\"");
    EXPECT_EQ(explanation(ErrorIs("other"), shell::Result<int>(3)), "holds a value");
}

} // namespace
} // namespace test_support
