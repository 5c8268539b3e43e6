#include "lib/semver/semver.h"
#include "tests/lib/semver/semver_cases.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

semver::Version must_parse(std::string_view text) {
    auto version = semver::parse(text);
    EXPECT_TRUE(version.has_value()) << text << ": " << version.error().message();
    return version.value_or(semver::Version{});
}

TEST(SemverParse, ValidVersionsParseAndWriteBackUnchanged) {
    for (const std::string_view text : semver::testing::valid_versions) {
        SCOPED_TRACE(text);
        const auto version = semver::parse(text);
        ASSERT_TRUE(version.has_value()) << version.error().message();
        EXPECT_EQ(version->to_string(), text);
    }
}

TEST(SemverParse, SplitsTheVersionIntoItsParts) {
    struct Case {
        std::string_view text;
        semver::Version expected;
    };
    const Case cases[] = {
        {"0.1.2", {0, 1, 2, {}, {}}},
        {"1.0.0-alpha.1", {1, 0, 0, {"alpha", "1"}, {}}},
        {"1.0.0-x-y-z.--", {1, 0, 0, {"x-y-z", "--"}, {}}},
        {"1.0.0-alpha+001", {1, 0, 0, {"alpha"}, {"001"}}},
        {"1.0.0+21AF26D3----117B344092BD", {1, 0, 0, {}, {"21AF26D3----117B344092BD"}}},
        {"1.0.0-beta+exp.sha.5114f85", {1, 0, 0, {"beta"}, {"exp", "sha", "5114f85"}}},
        {"18446744073709551615.10.0", {18446744073709551615U, 10, 0, {}, {}}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(must_parse(text), expected);
    }
}

TEST(SemverParse, RefusesInvalidVersionsWithTheReasonAndOffset) {
    for (const auto& [text, kind, position] : semver::testing::invalid_versions) {
        SCOPED_TRACE(std::string(text));
        const auto version = semver::parse(text);
        ASSERT_FALSE(version.has_value()) << version->to_string();
        EXPECT_EQ(version.error(), (semver::ParseError{kind, position}));
    }
}

TEST(SemverParse, ErrorMessagesNameTheFaultAndItsOffset) {
    struct Case {
        std::string_view text;
        std::string_view message;
    };
    const Case cases[] = {
        {"", "empty version at offset 0"},
        {"1.2", "expected \".\" between major, minor and patch at offset 3"},
        {"1.x.3", "expected a number at offset 2"},
        {"1.2.03", "leading zero in a numeric identifier at offset 4"},
        {"99999999999999999999.0.0", "number too large at offset 0"},
        {"1.2.3-a..b", "empty identifier at offset 8"},
        {"1.2.3-a b", "invalid character at offset 7"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        const auto version = semver::parse(text);
        ASSERT_FALSE(version.has_value());
        EXPECT_EQ(version.error().message(), message);
    }
}

// Each chain is in strictly increasing precedence; every pair is checked both ways.
TEST(SemverPrecedence, ChainsIncreaseStrictly) {
    const std::vector<std::vector<std::string_view>> chains = {
        // Rule 11.2.
        {"1.0.0", "2.0.0", "2.1.0", "2.1.1"},
        {"1.9.0", "1.10.0", "1.11.0"},
        {"0.0.9", "0.1.0", "0.1.2", "1.0.0", "18446744073709551615.0.0"},
        // Rule 11.3.
        {"1.0.0-alpha", "1.0.0"},
        {"0.1.2-rc.9", "0.1.2", "0.1.3-0"},
        // Rule 11.4.
        {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
         "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0"},
        {"1.0.0-1", "1.0.0-2", "1.0.0-10", "1.0.0-99999999999999999999999",
         "1.0.0-100000000000000000000000", "1.0.0--", "1.0.0-A", "1.0.0-Z", "1.0.0-a"},
        {"1.0.0-0", "1.0.0-0.0", "1.0.0-0.0.0", "1.0.0-0.1", "1.0.0-00a"},
        {"1.0.0-alpha.0", "1.0.0-alpha-2", "1.0.0-alpha-a"},
    };
    for (const auto& chain : chains) {
        for (std::size_t i = 0; i < chain.size(); ++i) {
            for (std::size_t j = i + 1; j < chain.size(); ++j) {
                SCOPED_TRACE(std::string(chain[i]) + " < " + std::string(chain[j]));
                const auto lower = must_parse(chain[i]);
                const auto higher = must_parse(chain[j]);
                EXPECT_TRUE(semver::compare_precedence(lower, higher) < 0);
                EXPECT_TRUE(semver::compare_precedence(higher, lower) > 0);
            }
        }
    }
}

TEST(SemverPrecedence, BuildMetadataIsIgnoredButKeptInTheValue) {
    struct Case {
        std::string_view left;
        std::string_view right;
    };
    const Case cases[] = {
        {"1.0.0", "1.0.0+build"},
        {"1.0.0-alpha+001", "1.0.0-alpha+002"},
        {"1.0.0+20130313144700", "1.0.0+exp.sha.5114f85"},
        {"0.1.2", "0.1.2"},
    };
    for (const auto& [left_text, right_text] : cases) {
        SCOPED_TRACE(std::string(left_text) + " ~ " + std::string(right_text));
        const auto left = must_parse(left_text);
        const auto right = must_parse(right_text);
        EXPECT_TRUE(semver::compare_precedence(left, right) == 0);
        EXPECT_TRUE(semver::compare_precedence(right, left) == 0);
        EXPECT_EQ(left == right, left_text == right_text);
    }
}

} // namespace
