// The pattern the program uses to decide which pages may command its window: the constructor
// string "http://127.0.0.1:*/*", with search and hash defaulted to "*" when absent or empty and the
// pathname defaulted to "*" when absent, empty or exactly "/".

#include "lib/url_pattern/url_pattern.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace {

using url_pattern::IgnoreCase;
using url_pattern::Init;
using url_pattern::UrlPattern;

// The program's default step, applied to the parsed constructor string before compiling.
Init apply_program_defaults(Init init) {
    if (!init.search || init.search->empty())
        init.search = "*";
    if (!init.hash || init.hash->empty())
        init.hash = "*";
    if (!init.pathname || init.pathname->empty() || *init.pathname == "/")
        init.pathname = "*";
    return init;
}

class ProgramPattern : public ::testing::Test {
protected:
    void SetUp() override {
        auto init = url_pattern::parse_constructor_string("http://127.0.0.1:*/*");
        ASSERT_TRUE(init.has_value()) << init.error().message;
        auto pattern = UrlPattern::create(apply_program_defaults(*init), IgnoreCase::No);
        ASSERT_TRUE(pattern.has_value()) << pattern.error().message;
        m_pattern.emplace(std::move(*pattern));
    }

    std::optional<UrlPattern> m_pattern;
};

TEST_F(ProgramPattern, ConstructorStringParsesIntoTheExpectedComponents) {
    auto const init = url_pattern::parse_constructor_string("http://127.0.0.1:*/*");
    ASSERT_TRUE(init.has_value()) << init.error().message;
    EXPECT_EQ(init->protocol, "http");
    EXPECT_EQ(init->hostname, "127.0.0.1");
    EXPECT_EQ(init->port, "*");
    EXPECT_EQ(init->pathname, "/*");
    EXPECT_EQ(init->search, std::nullopt);
    EXPECT_EQ(init->hash, std::nullopt);
    EXPECT_EQ(init->username, std::nullopt);
    EXPECT_EQ(init->password, std::nullopt);

    EXPECT_EQ(m_pattern->protocol(), "http");
    EXPECT_EQ(m_pattern->hostname(), "127.0.0.1");
    EXPECT_EQ(m_pattern->port(), "*");
    EXPECT_EQ(m_pattern->pathname(), "/*");
    EXPECT_EQ(m_pattern->search(), "*");
    EXPECT_EQ(m_pattern->hash(), "*");
    EXPECT_FALSE(m_pattern->has_regexp_groups());
}

TEST_F(ProgramPattern, AcceptsPagesOfTheLocalServer) {
    for (std::string_view url :
         {"http://127.0.0.1:7777/", "http://127.0.0.1:8080/a/b?q=1#x", "http://127.0.0.1/"}) {
        SCOPED_TRACE(url);
        EXPECT_TRUE(m_pattern->test(url));
    }
}

TEST_F(ProgramPattern, RefusesEveryOtherOrigin) {
    for (std::string_view url :
         {"http://localhost:7777/", "https://127.0.0.1:7777/", "http://127.0.0.1.evil.example/",
          "http://127.0.0.1@evil.example/", "http://[::1]:7777/"}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(m_pattern->test(url));
    }
}

TEST_F(ProgramPattern, AcceptsOtherSpellingsOfTheLoopbackAddress) {
    // The URL parser turns both into 127.0.0.1 before the pattern sees the host.
    for (std::string_view url : {"http://2130706433/", "http://0x7f.1/"}) {
        SCOPED_TRACE(url);
        auto const result = m_pattern->exec(url);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->hostname.input, "127.0.0.1");
    }
}

TEST_F(ProgramPattern, ReportsTheMatchedComponents) {
    auto const result = m_pattern->exec("http://127.0.0.1:8080/a/b?q=1#x");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->port.input, "8080");
    EXPECT_EQ(result->pathname.input, "/a/b");
    ASSERT_NE(result->pathname.group("0"), nullptr);
    EXPECT_EQ(result->pathname.group("0")->value, "a/b");
    EXPECT_EQ(result->search.input, "q=1");
    EXPECT_EQ(result->hash.input, "x");
}

} // namespace
