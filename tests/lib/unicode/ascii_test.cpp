// Behaviour of lib/unicode/ascii.h: the Infra Standard's ASCII digit and ASCII hex digit.

#include "lib/unicode/ascii.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(AsciiCodePoints, DigitsAndHexDigitsAreAsciiOnly) {
    struct Case {
        char32_t code_point;
        bool digit;
        bool hex_digit;
    };
    const Case cases[] = {
        // The edges of each range and their neighbours.
        {U'/', false, false},
        {U'0', true, true},
        {U'9', true, true},
        {U':', false, false},
        {U'@', false, false},
        {U'A', false, true},
        {U'F', false, true},
        {U'G', false, false},
        {U'`', false, false},
        {U'a', false, true},
        {U'f', false, true},
        {U'g', false, false},
        // Digits and letters of other scripts and widths are not ASCII digits.
        {U'\u0660', false, false},
        {U'\uFF10', false, false},
        {U'\uFF21', false, false},
        // A value whose low 16 bits (or low 8) are "0" or "a": a test that narrows the code point
        // first would take these for digits.
        {U'\U00010030', false, false},
        {U'\u0130', false, false},
        {U'\u0161', false, false},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(std::to_string(static_cast<unsigned long>(entry.code_point)));
        EXPECT_EQ(unicode::is_ascii_digit(entry.code_point), entry.digit);
        EXPECT_EQ(unicode::is_ascii_hex_digit(entry.code_point), entry.hex_digit);
    }
    // Both are usable in constant expressions, as lib/url's own constexpr helpers need.
    static_assert(unicode::is_ascii_hex_digit(U'b') && !unicode::is_ascii_digit(U'b'));
}

} // namespace
