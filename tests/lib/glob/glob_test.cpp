#include "lib/glob/glob.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace {

struct MatchCase {
    std::string_view pattern;
    std::string_view label;
    bool matches;
};

template <std::size_t N>
void check_cases(MatchCase const (&cases)[N]) {
    for (auto const& entry : cases) {
        SCOPED_TRACE(std::string(entry.pattern) + " against " + std::string(entry.label));
        auto const pattern = glob::Pattern::compile(entry.pattern);
        ASSERT_TRUE(pattern.has_value()) << pattern.error().message;
        EXPECT_EQ(pattern->matches(entry.label), entry.matches);
    }
}

TEST(GlobPattern, PatternWithoutWildcardsMatchesOnlyItself) {
    MatchCase const cases[] = {
        {"main", "main", true},
        {"main", "Main", false},
        {"main", "main ", false},
        {"main", "mai", false},
        {"main", "", false},
        {"", "", true},
        {"", "a", false},
        {"settings-1", "settings-1", true},
        {"fenêtre", "fenêtre", true},
        {"fenêtre", "fenetre", false},
    };
    check_cases(cases);
}

TEST(GlobPattern, StarMatchesAnyRunIncludingTheEmptyOne) {
    MatchCase const cases[] = {
        {"*", "", true},
        {"*", "anything at all", true},
        {"main*", "main", true},
        {"main*", "main-2", true},
        {"main*", "xmain", false},
        {"*-preview", "doc-preview", true},
        {"*-preview", "doc-preview2", false},
        {"a*b*c", "abc", true},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXcYYb", false},
        {"a**b", "ab", true},
        {"*a*", "bab", true},
        {"*a*", "bbb", false},
        // The last star must be able to give back what an earlier attempt took.
        {"*ab", "aab", true},
        {"*aab", "aaab", true},
        {"a*a", "a", false},
        {"*/*", "x/y/z", true},
    };
    check_cases(cases);
}

TEST(GlobPattern, QuestionMarkMatchesExactlyOneCodePoint) {
    MatchCase const cases[] = {
        {"?", "a", true},
        {"?", "", false},
        {"?", "ab", false},
        {"win-?", "win-1", true},
        {"win-?", "win-12", false},
        // Two-, three- and four-byte UTF-8 characters are each one character.
        {"?", "é", true},
        {"?", "€", true},
        {"?", "😀", true},
        {"??", "😀", false},
        {"a?c", "a€c", true},
    };
    check_cases(cases);
}

TEST(GlobPattern, ClassesMatchOneMemberCharacter) {
    MatchCase const cases[] = {
        {"[abc]", "b", true},
        {"[abc]", "d", false},
        {"[abc]", "", false},
        {"[abc]", "ab", false},
        {"[a-z]", "m", true},
        {"[a-z]", "M", false},
        {"[a-z0-9_]", "7", true},
        {"[a-z0-9_]", "_", true},
        {"[a-z0-9_]", "-", false},
        {"[!a-z]", "M", true},
        {"[!a-z]", "m", false},
        {"[^a-z]", "M", true},
        {"[^a-z]", "m", false},
        {"[!a]", "", false},
        // A leading ] is a member, and a '-' first or last is a member.
        {"[]]", "]", true},
        {"[!]]", "]", false},
        {"[!]]", "a", true},
        {"[-a]", "-", true},
        {"[a-]", "-", true},
        {"[a-]", "b", false},
        // Escapes inside a class.
        {"[\\]]", "]", true},
        {"[a\\-z]", "-", true},
        {"[a\\-z]", "m", false},
        // Ranges of code points beyond ASCII.
        {"[à-ÿ]", "é", true},
        {"[à-ÿ]", "e", false},
        {"[!é]", "😀", true},
        {"tab-[0-9][0-9]", "tab-42", true},
        {"tab-[0-9][0-9]", "tab-4", false},
    };
    check_cases(cases);
}

TEST(GlobPattern, BackslashMakesTheNextCharacterLiteral) {
    MatchCase const cases[] = {
        {"\\*", "*", true},     {"\\*", "a", false},   {"\\?", "?", true},   {"\\?", "a", false},
        {"\\[a]", "[a]", true}, {"\\[a]", "a", false}, {"\\\\", "\\", true}, {"a\\b", "ab", true},
        {"*\\*", "x*", true},   {"*\\*", "xy", false},
    };
    check_cases(cases);
}

TEST(GlobPattern, InvalidUtf8IsMatchedByteForByte) {
    // A stray byte in the label is a character of its own, distinct from U+FFFD.
    MatchCase const cases[] = {
        {"?", "\xff", true},
        {"a\xff", "a\xff", true},
        {"\xef\xbf\xbd", "\xff", false},
        {"[\xef\xbf\xbd]", "\xff", false},
        {"*\xff", "abc\xff", true},
        {"[!a]", "\xff", true},
        // An overlong encoding of '/' is two stray bytes, not '/'.
        {"?", "\xc0\xaf", false},
        {"??", "\xc0\xaf", true},
    };
    check_cases(cases);
}

TEST(GlobPattern, MalformedPatternsAreRefusedWithTheReason) {
    struct ErrorCase {
        std::string_view pattern;
        std::string_view message;
    };
    ErrorCase const cases[] = {
        {"[abc", "unterminated character class at byte offset 0"},
        {"main-[", "unterminated character class at byte offset 5"},
        {"[]", "unterminated character class at byte offset 0"},
        {"[!]", "unterminated character class at byte offset 0"},
        {"[a\\", "unterminated character class at byte offset 0"},
        {"[a-", "unterminated character class at byte offset 0"},
        {"x[z-a]", "reversed range in character class at byte offset 2"},
        {"abc\\", "escape character at the end of the pattern at byte offset 3"},
    };
    for (auto const& entry : cases) {
        SCOPED_TRACE(entry.pattern);
        auto const pattern = glob::Pattern::compile(entry.pattern);
        ASSERT_FALSE(pattern.has_value());
        EXPECT_EQ(pattern.error().message, entry.message);
    }
}

TEST(GlobPattern, ManyStarsAgainstALongLabelStillGiveTheRightAnswer) {
    // With backtracking into every star this would take exponential time; the matcher revisits
    // only the last star, so both answers come back at once.
    std::string const run(2000, 'a');
    auto const pattern = glob::Pattern::compile("*a*a*a*a*a*a*a*a*b");
    ASSERT_TRUE(pattern.has_value());
    EXPECT_FALSE(pattern->matches(run));
    EXPECT_TRUE(pattern->matches(run + "b"));
}

TEST(GlobPattern, KeepsItsSource) {
    auto const pattern = glob::Pattern::compile("main-[0-9]*");
    ASSERT_TRUE(pattern.has_value());
    EXPECT_EQ(pattern->source(), "main-[0-9]*");
}

} // namespace
