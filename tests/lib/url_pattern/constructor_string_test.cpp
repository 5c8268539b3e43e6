// https://urlpattern.spec.whatwg.org/#parse-a-constructor-string: which components a constructor
// string names, before "process a URLPatternInit".

#include "lib/url_pattern/url_pattern.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>

namespace {

using url_pattern::Init;

Init make_init(std::optional<std::string> protocol, std::optional<std::string> username,
               std::optional<std::string> password, std::optional<std::string> hostname,
               std::optional<std::string> port, std::optional<std::string> pathname,
               std::optional<std::string> search, std::optional<std::string> hash) {
    return Init{std::move(protocol), std::move(username), std::move(password),
                std::move(hostname), std::move(port),     std::move(pathname),
                std::move(search),   std::move(hash),     std::nullopt};
}

TEST(ConstructorString, SplitsIntoComponents) {
    constexpr auto none = std::nullopt;
    struct Case {
        std::string_view input;
        Init expected;
    };
    Case const cases[] = {
        {"https://example.com/foo?bar#baz",
         make_init("https", none, none, "example.com", "", "/foo", "bar", "baz")},
        // An unescaped ":pass" is a named group, so the password separator must be escaped.
        {"https://user\\:pass@example.com:8080/",
         make_init("https", "user", "pass", "example.com", "8080", "/", none, none)},
        {"https://user:pass@example.com/",
         make_init("https", "user:pass", none, "example.com", "", "/", none, none)},
        // A hostname without a port means the default port; "*" must be written out.
        {"https://example.com",
         make_init("https", none, none, "example.com", "", none, none, none)},
        {"https://example.com:*",
         make_init("https", none, none, "example.com", "*", none, none, none)},
        // Search and hash after the authority give the special scheme's "/" pathname.
        {"https://example.com?q",
         make_init("https", none, none, "example.com", "", "/", "q", none)},
        {"https://example.com#h", make_init("https", none, none, "example.com", "", "/", "", "h")},
        // Brackets keep an IPv6 address's colons out of the port.
        {"http://[::1]:8080/x", make_init("http", none, none, "[::1]", "8080", "/x", none, none)},
        // Pattern syntax in the protocol and hostname.
        {"http{s}?://{:sub.}?example.com/*",
         make_init("http{s}?", none, none, "{:sub.}?example.com", "", "/*", none, none)},
        {"https://:id.example.com/",
         make_init("https", none, none, ":id.example.com", "", "/", none, none)},
        // A non-special scheme without slashes goes straight to an opaque pathname, with an empty
        // hostname and port. Its colon is escaped, since ":text" would be a named group and leave
        // no protocol at all.
        {"data\\:text/plain,hi",
         make_init("data", none, none, "", "", "text/plain,hi", none, none)},
        {"data:text/plain,hi",
         make_init(none, none, none, none, none, "data:text/plain,hi", none, none)},
        // Relative strings begin at the pathname, search or hash.
        {"/foo/:id", make_init(none, none, none, none, none, "/foo/:id", none, none)},
        {"?q=1", make_init(none, none, none, none, none, none, "q=1", none)},
        {"#frag", make_init(none, none, none, none, none, none, none, "frag")},
        // A "?" after a name is a modifier, not the start of the search.
        {"/:id?", make_init(none, none, none, none, none, "/:id?", none, none)},
        {"", make_init(none, none, none, none, none, "", none, none)},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.input);
        auto const init = url_pattern::parse_constructor_string(entry.input);
        ASSERT_TRUE(init.has_value()) << init.error().message;
        EXPECT_EQ(init->protocol, entry.expected.protocol);
        EXPECT_EQ(init->username, entry.expected.username);
        EXPECT_EQ(init->password, entry.expected.password);
        EXPECT_EQ(init->hostname, entry.expected.hostname);
        EXPECT_EQ(init->port, entry.expected.port);
        EXPECT_EQ(init->pathname, entry.expected.pathname);
        EXPECT_EQ(init->search, entry.expected.search);
        EXPECT_EQ(init->hash, entry.expected.hash);
        EXPECT_EQ(init->base_url, std::nullopt);
    }
}

TEST(ConstructorString, RefusesAProtocolThatIsNotAValidPattern) {
    // The protocol is compiled while the string is parsed, to learn whether it is special.
    auto const init = url_pattern::parse_constructor_string("(café)://foo");
    ASSERT_FALSE(init.has_value());
    EXPECT_EQ(init.error().message,
              "invalid pattern: non-ASCII code point in a regexp group at code point 0");
}

} // namespace
