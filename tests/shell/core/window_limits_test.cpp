/*
 * Checks the limits on window lengths and sizes in two forms: a single floating-point length with
 * a name for the error message, and a whole size in physical pixels. Both accept 1 up to 1 << 20
 * on a side and hand the input back unchanged. Anything else yields an error whose full text is
 * compared here.
 */
#include "shell/core/window_limits.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace shell {
namespace {

TEST(WindowLimits, ALengthFromADescriptionIsAWholeWindowsLengthOrNamedInTheError) {
    struct Case {
        double value;
        // Goes into the message after "the", so "minimum width" gives "the minimum width 0.5 is
        // not a size a window can have".
        const char* what;
        std::string message; // empty: the length is taken as it is
    };
    // Fractions are allowed, but not below a whole unit: 640.5 passes and 0.5 is refused. The
    // number is printed with six significant digits, so one above the largest length, 1048577,
    // reads 1.04858e+06.
    const Case cases[] = {
        {1, "width", ""},
        {640.5, "width", ""},
        {largest_window_length, "height", ""},
        {0, "width", "invalid window size: the width 0 is not a size a window can have"},
        {0.5, "minimum width",
         "invalid window size: the minimum width 0.5 is not a size a window can have"},
        {-5, "height", "invalid window size: the height -5 is not a size a window can have"},
        {std::numeric_limits<double>::quiet_NaN(), "height",
         "invalid window size: the height nan is not a size a window can have"},
        {std::numeric_limits<double>::infinity(), "height",
         "invalid window size: the height inf is not a size a window can have"},
        {largest_window_length + 1, "width",
         "invalid window size: the width 1.04858e+06 is not a size a window can have"},
        {1e9, "width", "invalid window size: the width 1e+09 is not a size a window can have"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.value) + " " + test.what);
        const auto checked = checked_window_length(test.value, test.what);
        if (test.message.empty()) {
            // The streamed text is evaluated only when the assertion fails, so error() is not
            // called on a result that holds a value.
            ASSERT_TRUE(checked.has_value()) << checked.error().message;
            // Exact equality shows that the length is neither rounded nor clamped.
            EXPECT_EQ(*checked, test.value);
        } else {
            ASSERT_FALSE(checked.has_value());
            EXPECT_EQ(checked.error().message, test.message);
        }
    }
}

TEST(WindowLimits, ASizeAskedOfAWindowHasBothSidesWithinTheLimits) {
    struct Case {
        PhysicalSize size;
        bool fits;
    };
    // One bad side is enough to refuse the size, whichever side it is.
    const Case cases[] = {
        {{1, 1}, true},
        {{1 << 20, 1 << 20}, true},
        {{0, 10}, false},
        {{10, 0}, false},
        {{(1 << 20) + 1, 10}, false},
        {{10, std::numeric_limits<std::uint32_t>::max()}, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.size.width) + " × " + std::to_string(test.size.height));
        const auto checked = checked_window_size(test.size);
        if (test.fits) {
            ASSERT_TRUE(checked.has_value()) << checked.error().message;
            EXPECT_EQ(*checked, test.size);
        } else {
            ASSERT_FALSE(checked.has_value());
            // Unlike the message for a single length, this one gives both sides without saying
            // which is wrong: "0 × 10 is not a size a window can have".
            EXPECT_EQ(checked.error().message,
                      "invalid window size: " + std::to_string(test.size.width) + " × " +
                          std::to_string(test.size.height) + " is not a size a window can have");
        }
    }
}

} // namespace
} // namespace shell
