// The JavaScript ("v" flag) to PCRE2 translation, run through compile_component with an encoding
// callback that leaves text as it is, so that non-ASCII subjects reach the expression unchanged.

#include "lib/url_pattern/component.h"
#include "lib/url_pattern/regexp_translator.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace {

using url_pattern::ErrorKind;
using url_pattern::IgnoreCase;
namespace detail = url_pattern::detail;

std::expected<std::string, url_pattern::Error> unchanged(std::string_view text) {
    return std::string(text);
}

std::expected<url_pattern::Component, url_pattern::Error> compile(std::string_view regexp,
                                                                  IgnoreCase ignore_case) {
    detail::Options options = detail::default_options();
    options.ignore_case = ignore_case;
    return detail::compile_component("(" + std::string(regexp) + ")", unchanged, options);
}

struct MatchCase {
    std::string_view regexp;
    std::string_view subject;
    bool matches;
};

void check_matches(std::initializer_list<MatchCase> cases, IgnoreCase ignore_case) {
    for (const auto& entry : cases) {
        SCOPED_TRACE(std::string(entry.regexp) + " against " + std::string(entry.subject));
        auto const component = compile(entry.regexp, ignore_case);
        ASSERT_TRUE(component.has_value()) << component.error().message;
        EXPECT_EQ(detail::execute(*component, entry.subject).has_value(), entry.matches);
    }
}

TEST(RegexpTranslator, CharacterClassEscapesKeepTheirJavaScriptMeaning) {
    check_matches(
        {
            // "." stops at every JavaScript line terminator, not only at "\n".
            {".", "a", true},
            {".", "\n", false},
            {".", "\r", false},
            {".", "\u2028", false},
            {"(?s:.)", "\u2028", true},
            // \d and \w are ASCII-only even with the "v" flag.
            {"\\d", "7", true},
            {"\\d", "\u0663", false},
            {"\\w", "_", true},
            {"\\w", "\u00e9", false},
            {"\\W", "\u00e9", true},
            // \s includes the Unicode spaces and the byte order mark.
            {"\\s", "\u3000", true},
            {"\\s", "\ufeff", true},
            {"\\s", "\u200b", false},
            {"\\S", "x", true},
            // Escapes that spell code points.
            {"\\u{1F600}", "\U0001F600", true},
            {"\\uD83D\\uDE00", "\U0001F600", true},
            {R"(\x41\u0042\cJ)", "AB\n", true},
            {"\\0", std::string_view("\0", 1), true},
            // A lone surrogate cannot occur in a USVString, so it never matches.
            {"\\uD800?x", "x", true},
            {"\\uD800", "\ufffd", false},
        },
        IgnoreCase::No);
}

TEST(RegexpTranslator, UnicodePropertiesFollowTheStrictJavaScriptNames) {
    check_matches(
        {
            {"\\p{Lu}", "\u00c0", true},
            {"\\p{Lu}", "\u00e0", false},
            {"\\p{Uppercase_Letter}", "\u00c0", true},
            {"\\p{General_Category=Lu}", "\u00c0", true},
            {"\\P{L}", "1", true},
            {"\\p{Script=Greek}", "\u03b1", true},
            {"\\p{sc=Grek}", "a", false},
            {"\\p{scx=Deva}", "\u0964", true},
            {"\\p{ASCII_Hex_Digit}+", "c0ffee", true},
            {"\\p{Any}", "\U0010FFFF", true},
            {"\\p{ASCII}", "\u0080", false},
            {"\\p{RGI_Emoji}", "\U0001F1EB\U0001F1F7", true},
        },
        IgnoreCase::No);
}

TEST(RegexpTranslator, ClassSetOperationsOfTheVFlag) {
    check_matches(
        {
            {"[[a-z]--[aeiou]]", "b", true},
            {"[[a-z]--[aeiou]]", "a", false},
            {"[\\p{L}&&\\p{ASCII}]", "e", true},
            {"[\\p{L}&&\\p{ASCII}]", "\u00e9", false},
            {"[\\d&&[0-1]]", "1", true},
            {"[\\d&&[0-1]]", "3", false},
            {"[[ab][cd]]", "c", true},
            {"[^[ab][cd]]", "c", false},
            {"[^[ab][cd]]", "e", true},
            // Strings match longest first, then single code points.
            {"[\\q{abc|d}x]", "abc", true},
            {"[\\q{abc|d}x]", "ab", false},
            {"[\\q{abc|d}x]", "x", true},
            {"[]", "a", false},
            {"[^]", "\n", true},
            {"[\\-\\b]", "\b", true},
        },
        IgnoreCase::No);
}

TEST(RegexpTranslator, IgnoreCaseClosesClassesBeforeTheirComplement) {
    // Under ignoreCase a complement must leave out every case form of its members: [^a] matches
    // neither "a" nor "A".
    check_matches(
        {
            {"[^a]", "A", false},
            {"[^a]", "b", true},
            {"[[a-z]--[b]]", "B", false},
            {"[[a-z]--[b]]", "C", true},
            {"\\P{Lu}", "a", false},
            {"caf\\u{e9}", "CAF\u00c9", true},
            {"(?-i:a)b", "aB", true},
            {"(?-i:a)b", "AB", false},
        },
        IgnoreCase::Yes);
    check_matches({{"(?i:a)b", "Ab", true}, {"(?i:a)b", "AB", false}}, IgnoreCase::No);
}

TEST(RegexpTranslator, GroupsAndReferences) {
    check_matches(
        {
            {"(?<x>a)\\k<x>", "aa", true},
            {"(?<x>a)\\k<x>", "ab", false},
            {"(?:a)b", "ab", true},
            {"a(?=b)b", "ab", true},
            {"a(?!b).", "ab", false},
            {"a(?<=a)b", "ab", true},
            {"a(?<!a)b", "ab", false},
            // A reference to a group that did not take part matches the empty string.
            {"(?:(?<x>a)|b)\\k<x>c", "bc", true},
            {"a{2,3}", "aaa", true},
            {"a{2,3}", "aaaa", false},
        },
        IgnoreCase::No);
}

TEST(RegexpTranslator, EmptyIterationOfAnOptionalGroupLeavesItUndefined) {
    // The generated expression is ^((?<j1>...)) with the part's own group first.
    auto const component = compile("(?:(?<x>.*))?", IgnoreCase::No);
    ASSERT_TRUE(component.has_value()) << component.error().message;
    auto const at_end = detail::execute(*component, "");
    ASSERT_TRUE(at_end.has_value());
    ASSERT_GE(at_end->size(), 3u);
    EXPECT_EQ((*at_end)[component->group_numbers[0]], "");
    // The inner named group is undefined, as in JavaScript, not the empty string.
    EXPECT_FALSE(at_end->back().has_value());
    auto const with_text = detail::execute(*component, "abc");
    ASSERT_TRUE(with_text.has_value());
    EXPECT_EQ(with_text->back(), "abc");
}

TEST(RegexpTranslator, RefusesWhatJavaScriptRefuses) {
    struct ErrorCase {
        std::string_view source;
        std::string_view message;
    };
    // PCRE2 would accept most of these (\H, (?R), \m, a lone "{", octal escapes...).
    ErrorCase const cases[] = {
        {"\\H", "invalid regular expression: invalid escape at offset 1"},
        {"\\m", "invalid regular expression: invalid escape at offset 1"},
        {"(?R)", "invalid regular expression: invalid group at offset 2"},
        {"a{2,1}", "invalid regular expression: numbers out of order in quantifier at offset 6"},
        {"a{", "invalid regular expression: incomplete quantifier at offset 2"},
        {"{", "invalid regular expression: lone quantifier brackets at offset 0"},
        {"a]", "invalid regular expression: lone \"]\" at offset 1"},
        {"*", "invalid regular expression: nothing to repeat at offset 0"},
        {"a**", "invalid regular expression: nothing to repeat at offset 2"},
        {"^*", "invalid regular expression: nothing to repeat at offset 1"},
        {"(?=a)+", "invalid regular expression: nothing to repeat at offset 5"},
        {"\\01", "invalid regular expression: invalid decimal escape at offset 2"},
        {"\\c1", "invalid regular expression: invalid control escape at offset 2"},
        {"\\u{110000}", "invalid regular expression: code point out of range at offset 8"},
        {"(a)\\2", "invalid regular expression: invalid backreference at offset 5"},
        {"\\k<y>(?<x>a)", "invalid regular expression: reference to a missing group name at "
                          "offset 5"},
        {"(?<1a>x)", "invalid regular expression: invalid group name at offset 4"},
        {"(?ii:a)", "invalid regular expression: repeated modifier at offset 5"},
        {"(?-:a)", "invalid regular expression: invalid modifiers at offset 4"},
        {"[a-]", "invalid regular expression: unescaped syntax character in character class at "
                 "offset 3"},
        {"[z-a]", "invalid regular expression: range out of order in character class at offset "
                  "4"},
        {"[a&&&b]", "invalid regular expression: invalid set operation in character class at "
                    "offset 4"},
        {"[ab&&c]", "invalid regular expression: invalid set operation in character class at "
                    "offset 3"},
        {"[a-z&&b]", "invalid regular expression: range as a set operand at offset 4"},
        {"[a&&b--c]", "invalid regular expression: invalid set operation in character class at "
                      "offset 5"},
        {"[!!]", "invalid regular expression: reserved double punctuator in character class at "
                 "offset 1"},
        {"[^\\q{ab}]", "invalid regular expression: negated character class may contain strings "
                       "at offset 9"},
        {"\\P{RGI_Emoji}", "invalid regular expression: negated property of strings at offset 13"},
        {"[abc", "invalid regular expression: unterminated character class at offset 4"},
        {"\\p{Foo}", "invalid regular expression: invalid property name at offset 7"},
        {"\\p{lu}", "invalid regular expression: invalid property name at offset 6"},
        {"\\p{Script=Foo}", "invalid regular expression: invalid property value at offset 14"},
        {"\\p{Hyphen}", "invalid regular expression: invalid property name at offset 10"},
        {"(a", "invalid regular expression: unterminated group at offset 2"},
        {"a)", "invalid regular expression: unmatched \")\" at offset 1"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.source);
        std::u32string const source(entry.source.begin(), entry.source.end());
        auto const translated = detail::translate_regexp(source, IgnoreCase::No);
        ASSERT_FALSE(translated.has_value());
        EXPECT_EQ(translated.error().message, entry.message);
        EXPECT_EQ(translated.error().kind, ErrorKind::Invalid);
    }
}

TEST(RegexpTranslator, ReportsWhatPcre2CannotExpress) {
    struct UnsupportedCase {
        std::string_view regexp;
        std::string_view message;
    };
    UnsupportedCase const cases[] = {
        {"(?<=a+)b", "regular expression feature PCRE2 cannot express: lookbehind assertion is "
                     "not fixed length"},
        {"a{70000}", "regular expression feature PCRE2 cannot express: quantifier bound above "
                     "65535 in ^(a{70000})$"},
        {"(?<x>a)|(?<x>b)", "regular expression feature PCRE2 cannot express: duplicate group "
                            "name \"x\" in ^((?<x>a)|(?<x>b))$"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.regexp);
        auto const component = compile(entry.regexp, IgnoreCase::No);
        ASSERT_FALSE(component.has_value());
        EXPECT_EQ(component.error().message, entry.message);
        EXPECT_EQ(component.error().kind, ErrorKind::Unsupported);
    }
}

} // namespace
