// Behaviour of lib/standard_assert/standard_assert.h: a standard's "Assert:" step stops a debug
// build at the broken step, and costs nothing in a build with NDEBUG.

#include "lib/standard_assert/standard_assert.h"

#include <gtest/gtest.h>

namespace {

#ifndef NDEBUG

TEST(StandardAssert, AHoldingAssertEvaluatesItsConditionOnceAndGoesOn) {
    int evaluated = 0;
    // NOLINTNEXTLINE(bugprone-assert-side-effect): the count shows how often the condition runs.
    STANDARD_ASSERT(++evaluated == 1);
    EXPECT_EQ(evaluated, 1);
}

TEST(StandardAssertDeathTest, ABrokenAssertStopsTheProgramNamingTheConditionAndThePlace) {
    const int tokens = 2;
    EXPECT_DEATH(STANDARD_ASSERT(tokens < 2),
                 "standard_assert_test\\.cpp:[0-9]+: .*: assertion failed: tokens < 2");
}

#else

TEST(StandardAssert, WithNdebugTheConditionIsNotEvenEvaluated) {
    int evaluated = 0;
    // NOLINTNEXTLINE(bugprone-assert-side-effect): the count shows the condition does not run.
    STANDARD_ASSERT(++evaluated == 5);
    EXPECT_EQ(evaluated, 0);
}

#endif

} // namespace
