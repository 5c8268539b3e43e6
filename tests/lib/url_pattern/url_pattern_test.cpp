// The UrlPattern API beyond the conformance data: the error values, the overloads for each kind
// of input, and the properties the program relies on.

#include "lib/url_pattern/url_pattern.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace {

using url_pattern::ErrorKind;
using url_pattern::IgnoreCase;
using url_pattern::Init;
using url_pattern::UrlPattern;

Init pathname_init(std::string pathname) {
    Init init;
    init.pathname = std::move(pathname);
    return init;
}

TEST(UrlPattern, MalformedPatternsGiveTheReason) {
    struct Case {
        std::string_view description;
        std::expected<UrlPattern, url_pattern::Error> result;
        std::string message;
    };
    Case const cases[] = {
        {"relative string without base", UrlPattern::create("/foo", std::nullopt, IgnoreCase::No),
         "invalid pattern: a relative constructor string needs a base URL"},
        {"init with a separate base",
         UrlPattern::create(pathname_init("/foo"), "https://example.com", IgnoreCase::No),
         "invalid pattern: a URLPatternInit pattern takes no separate base URL"},
        {"duplicate name", UrlPattern::create(pathname_init("/:a/:a"), IgnoreCase::No),
         "invalid pattern: duplicate group name \"a\""},
        {"unclosed group", UrlPattern::create(pathname_init("/{foo"), IgnoreCase::No),
         "invalid pattern: unexpected end of pattern at code point 5"},
        {"unterminated regexp", UrlPattern::create(pathname_init("/(foo"), IgnoreCase::No),
         "invalid pattern: unterminated regexp group at code point 1"},
        {"capturing group in a regexp", UrlPattern::create(pathname_init("/((a))"), IgnoreCase::No),
         "invalid pattern: capturing group inside a regexp group at code point 1"},
        {"missing name", UrlPattern::create(pathname_init("/:"), IgnoreCase::No),
         "invalid pattern: missing name at code point 1"},
        {"trailing backslash", UrlPattern::create(pathname_init("/a\\"), IgnoreCase::No),
         "invalid pattern: trailing backslash at code point 2"},
        {"invalid regexp", UrlPattern::create(pathname_init("/(\\m)"), IgnoreCase::No),
         "invalid regular expression: invalid escape at offset 8 in ^(?:\\/(\\m))$"},
        {"invalid IPv6 hostname",
         UrlPattern::create(Init{std::nullopt, std::nullopt, std::nullopt, "[\\:\\:xy]",
                                 std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                 std::nullopt},
                            IgnoreCase::No),
         "invalid IPv6 hostname \"[::xy]\""},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.description);
        ASSERT_FALSE(entry.result.has_value());
        EXPECT_EQ(entry.result.error().message, entry.message);
        EXPECT_EQ(entry.result.error().kind, ErrorKind::Invalid);
    }
}

TEST(UrlPattern, InvalidBaseUrlCarriesTheUrlParsersReason) {
    Init init = pathname_init("/foo");
    init.base_url = "not a url";
    auto const pattern = UrlPattern::create(init, IgnoreCase::No);
    auto const parsed = url::parse("not a url");
    ASSERT_FALSE(parsed.has_value());
    ASSERT_FALSE(pattern.has_value());
    EXPECT_EQ(pattern.error().message, "invalid base URL \"not a url\": " + parsed.error().message);
}

TEST(UrlPattern, ExecReportsNamedAndNumberedGroups) {
    auto const pattern = UrlPattern::create("https://:sub.example.com/books/:id(\\d+)/*",
                                            std::nullopt, IgnoreCase::No);
    ASSERT_TRUE(pattern.has_value()) << pattern.error().message;
    EXPECT_EQ(pattern->pathname(), "/books/:id(\\d+)/*");
    EXPECT_TRUE(pattern->has_regexp_groups());

    auto const result = pattern->exec("https://shop.example.com/books/42/reviews/7");
    ASSERT_TRUE(result.has_value());
    ASSERT_NE(result->hostname.group("sub"), nullptr);
    EXPECT_EQ(result->hostname.group("sub")->value, "shop");
    ASSERT_EQ(result->pathname.groups.size(), 2u);
    EXPECT_EQ(result->pathname.groups[0].name, "id");
    EXPECT_EQ(result->pathname.groups[0].value, "42");
    EXPECT_EQ(result->pathname.groups[1].name, "0");
    EXPECT_EQ(result->pathname.groups[1].value, "reviews/7");
    EXPECT_EQ(result->pathname.group("missing"), nullptr);

    EXPECT_FALSE(pattern->test("https://shop.example.com/books/forty-two/x"));
    EXPECT_FALSE(pattern->test("https://a.b.example.com/books/42/x"));
}

TEST(UrlPattern, OptionalGroupThatDidNotTakePartHasNoValue) {
    auto const pattern = UrlPattern::create(pathname_init("/foo/:bar?"), IgnoreCase::No);
    ASSERT_TRUE(pattern.has_value()) << pattern.error().message;
    auto const result = pattern->exec(pathname_init("/foo"));
    ASSERT_TRUE(result.has_value());
    ASSERT_NE(result->pathname.group("bar"), nullptr);
    EXPECT_EQ(result->pathname.group("bar")->value, std::nullopt);
}

TEST(UrlPattern, IgnoreCaseAppliesToPathnameSearchAndHash) {
    auto const sensitive =
        UrlPattern::create("https://example.com/Foo?Q#H", std::nullopt, IgnoreCase::No);
    auto const insensitive =
        UrlPattern::create("https://example.com/Foo?Q#H", std::nullopt, IgnoreCase::Yes);
    ASSERT_TRUE(sensitive.has_value());
    ASSERT_TRUE(insensitive.has_value());
    EXPECT_FALSE(sensitive->test("https://example.com/foo?q#h"));
    EXPECT_TRUE(insensitive->test("https://example.com/foo?q#h"));
    EXPECT_TRUE(sensitive->test("https://EXAMPLE.com/Foo?Q#H"));
}

TEST(UrlPattern, EachKindOfInputMatchesAlike) {
    auto const pattern =
        UrlPattern::create("https://example.com/a/*", std::nullopt, IgnoreCase::No);
    ASSERT_TRUE(pattern.has_value());
    auto const record = url::parse("https://example.com/a/b");
    ASSERT_TRUE(record.has_value());
    EXPECT_TRUE(pattern->test(*record));
    EXPECT_TRUE(pattern->test("b", "https://example.com/a/"));
    Init init = pathname_init("/a/b");
    init.base_url = "https://example.com/";
    EXPECT_TRUE(pattern->test(init));

    auto const with_base = pattern->exec("b", "https://example.com/a/");
    ASSERT_TRUE(with_base.has_value());
    ASSERT_EQ(with_base->inputs.size(), 2u);
    EXPECT_EQ(std::get<std::string>(with_base->inputs[0]), "b");
    EXPECT_EQ(std::get<std::string>(with_base->inputs[1]), "https://example.com/a/");

    auto const from_record = pattern->exec(*record);
    ASSERT_TRUE(from_record.has_value());
    ASSERT_EQ(from_record->inputs.size(), 1u);
    EXPECT_EQ(std::get<url::URL>(from_record->inputs[0]), *record);

    // Unparsable input is no match, not an error.
    EXPECT_FALSE(pattern->test("https://exa mple.com/a/b"));
    EXPECT_FALSE(pattern->test("b", "not a base"));
}

TEST(UrlPattern, InitInputWithASeparateBaseIsAnError) {
    auto const pattern = UrlPattern::create(pathname_init("/a"), IgnoreCase::No);
    ASSERT_TRUE(pattern.has_value());
    auto const matched = pattern->match(pathname_init("/a"), "https://example.com/");
    ASSERT_FALSE(matched.has_value());
    EXPECT_EQ(matched.error().message,
              "invalid input: a URLPatternInit input takes no separate base URL");
}

TEST(UrlPattern, CopiesShareTheCompiledExpressionsSafely) {
    std::optional<UrlPattern> copy;
    {
        auto const original =
            UrlPattern::create("https://example.com/:x", std::nullopt, IgnoreCase::No);
        ASSERT_TRUE(original.has_value());
        copy = *original;
    }
    auto const result = copy->exec("https://example.com/y");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->pathname.group("x")->value, "y");
}

TEST(UrlPattern, CatastrophicBacktrackingFailsClosed) {
    // Nested repetition over an alternation backtracks exponentially on a near miss; the match
    // limit stops it and the input counts as not matching.
    Init init;
    init.search = "((?:(?:a|aa)+)+b)";
    auto const pattern = UrlPattern::create(init, IgnoreCase::No);
    ASSERT_TRUE(pattern.has_value()) << pattern.error().message;
    Init input;
    input.search = std::string(64, 'a');
    EXPECT_FALSE(pattern->test(input));
    input.search = "aaab";
    EXPECT_TRUE(pattern->test(input));
}

} // namespace
