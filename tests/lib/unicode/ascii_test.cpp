// Behaviour of lib/unicode/ascii.h: the Infra Standard's ASCII code point classes and ASCII case
// mapping.

#include "lib/unicode/ascii.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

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

TEST(AsciiCodePoints, LettersControlsAndWhitespaceAtTheEdgesOfTheirRanges) {
    struct Case {
        char32_t code_point;
        bool ascii;
        bool upper;
        bool lower;
        bool c0_control;
        bool c0_control_or_space;
        bool tab_or_newline;
    };
    const Case cases[] = {
        {0x00, true, false, false, true, true, false},
        {0x09, true, false, false, true, true, true},
        {0x0A, true, false, false, true, true, true},
        {0x0B, true, false, false, true, true, false},
        {0x0D, true, false, false, true, true, true},
        {0x1F, true, false, false, true, true, false},
        {0x20, true, false, false, false, true, false},
        {0x21, true, false, false, false, false, false},
        {U'@', true, false, false, false, false, false},
        {U'A', true, true, false, false, false, false},
        {U'Z', true, true, false, false, false, false},
        {U'[', true, false, false, false, false, false},
        {U'`', true, false, false, false, false, false},
        {U'a', true, false, true, false, false, false},
        {U'z', true, false, true, false, false, false},
        {U'{', true, false, false, false, false, false},
        {0x7F, true, false, false, false, false, false},
        {0x80, false, false, false, false, false, false},
        // Letters beyond ASCII, and values whose low bits are ASCII letters.
        {U'À', false, false, false, false, false, false},
        {U'š', false, false, false, false, false, false},
        {U'𐁁', false, false, false, false, false, false},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(std::to_string(static_cast<unsigned long>(entry.code_point)));
        EXPECT_EQ(unicode::is_ascii(entry.code_point), entry.ascii);
        EXPECT_EQ(unicode::is_ascii_upper_alpha(entry.code_point), entry.upper);
        EXPECT_EQ(unicode::is_ascii_lower_alpha(entry.code_point), entry.lower);
        EXPECT_EQ(unicode::is_ascii_alpha(entry.code_point), entry.upper || entry.lower);
        EXPECT_EQ(unicode::is_ascii_alphanumeric(entry.code_point),
                  entry.upper || entry.lower || unicode::is_ascii_digit(entry.code_point));
        EXPECT_EQ(unicode::is_c0_control(entry.code_point), entry.c0_control);
        EXPECT_EQ(unicode::is_c0_control_or_space(entry.code_point), entry.c0_control_or_space);
        EXPECT_EQ(unicode::is_ascii_tab_or_newline(entry.code_point), entry.tab_or_newline);
    }
}

TEST(AsciiText, LowercasingAndCaseInsensitiveComparisonTouchOnlyAsciiLetters) {
    // UTF-8 bytes of "Ä" (C3 84) and "ä" (C3 A4) stay as they are: only ASCII letters change.
    EXPECT_EQ(unicode::ascii_lowercase("Hello, WORLD@[`{ \xC3\x84"), "hello, world@[`{ \xC3\x84");
    EXPECT_TRUE(unicode::ascii_case_insensitive_equal("%2E%2e", "%2e%2E"));
    EXPECT_FALSE(unicode::ascii_case_insensitive_equal("\xC3\x84", "\xC3\xA4"));
    EXPECT_FALSE(unicode::ascii_case_insensitive_equal("abc", "abcd"));
    EXPECT_FALSE(unicode::ascii_case_insensitive_equal("@", "`"));

    EXPECT_TRUE(unicode::is_ascii(std::string_view("plain text ~\x7F")));
    EXPECT_FALSE(unicode::is_ascii(std::string_view("caf\xC3\xA9")));
    EXPECT_TRUE(unicode::is_ascii(std::string_view()));
}

TEST(AsciiHexDigits, ValueOfEveryDigitInBothCases) {
    const std::string_view lower = "0123456789abcdef";
    const std::string_view upper = "0123456789ABCDEF";
    for (unsigned value = 0; value < 16; ++value) {
        SCOPED_TRACE(value);
        EXPECT_EQ(unicode::ascii_hex_digit_value(static_cast<unsigned char>(lower[value])), value);
        EXPECT_EQ(unicode::ascii_hex_digit_value(static_cast<unsigned char>(upper[value])), value);
    }
}

} // namespace
