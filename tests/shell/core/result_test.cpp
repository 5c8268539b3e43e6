/*
 * Checks how SHELL_TRY and SHELL_MUST unwrap a result. SHELL_TRY gives the value or returns the
 * error from the enclosing function, and SHELL_MUST gives the value or ends the program. Small
 * helpers succeed or fail on request and log the steps they reach, so the tests can see where a
 * function stopped.
 */
#include "shell/core/result.h"
#include "tests/support/result_matchers.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace shell {
namespace {

using test_support::ErrorIs;
using test_support::IsOk;

Result<std::unique_ptr<int>> make_number(bool succeed, int value) {
    if (!succeed) {
        return fail("no number");
    }
    return std::make_unique<int>(value);
}

// Takes a move-only value through SHELL_TRY, and records each step it reached.
Result<int> doubled(bool succeed, std::vector<std::string>& steps) {
    steps.emplace_back("before");
    // The pointer cannot be copied, so the macro has to move it out of the result. On failure the
    // function returns here, and "after" is never logged.
    std::unique_ptr<int> number = SHELL_TRY(make_number(succeed, 21));
    steps.emplace_back("after");
    return *number * 2;
}

Result<void> check(bool succeed) {
    if (!succeed) {
        return fail("check failed");
    }
    // Empty braces make a successful result that carries no value.
    return {};
}

// A void result propagates into a function of another value type.
Result<std::string> checked_text(bool succeed, std::vector<std::string>& steps) {
    SHELL_TRY(check(succeed));
    steps.emplace_back("checked");
    return std::string("text");
}

TEST(ShellTry, GivesTheValueAndGoesOnWhenTheResultHoldsOne) {
    std::vector<std::string> steps;
    const Result<int> result = doubled(true, steps);
    // An assertion rather than an expectation, because the next line reads the value and a failed
    // result has none.
    ASSERT_THAT(result, IsOk());
    EXPECT_EQ(*result, 42);
    EXPECT_EQ(steps, (std::vector<std::string>{"before", "after"}));
}

TEST(ShellTry, ReturnsTheErrorAndStopsTheFunctionWhenTheResultFailed) {
    std::vector<std::string> steps;
    const Result<int> result = doubled(false, steps);
    ASSERT_THAT(result, ErrorIs("no number"));
    EXPECT_EQ(steps, (std::vector<std::string>{"before"}));
}

TEST(ShellTry, PassesAVoidResultsErrorOnToAFunctionOfAnotherType) {
    std::vector<std::string> steps;
    const Result<std::string> failed = checked_text(false, steps);
    ASSERT_THAT(failed, ErrorIs("check failed"));
    // The error left checked_text before its first step was logged.
    EXPECT_TRUE(steps.empty());

    const Result<std::string> passed = checked_text(true, steps);
    ASSERT_TRUE(passed.has_value());
    EXPECT_EQ(*passed, "text");
    EXPECT_EQ(steps, (std::vector<std::string>{"checked"}));
}

TEST(ShellMust, GivesTheValueOfAResultThatHoldsOne) {
    const std::unique_ptr<int> number = SHELL_MUST(make_number(true, 7));
    EXPECT_EQ(*number, 7);
}

// GoogleTest runs suites whose name ends in DeathTest before the others.
TEST(ShellMustDeathTest, StopsTheProgramWithTheExpressionAndTheError) {
    // The statement runs in a child process and its error output is matched against a regular
    // expression, hence the escaped parentheses. The message holds the expression as it was
    // written, arguments included.
    EXPECT_DEATH(static_cast<void>(SHELL_MUST(make_number(false, 7))),
                 "make_number\\(false, 7\\) failed: no number");
}

} // namespace
} // namespace shell
