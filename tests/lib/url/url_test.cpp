// Behaviour of lib/url that the program depends on, and the error of each failure path.

#include "lib/url/url.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using url::Host;
using url::IPv6Address;

url::URL parse_ok(std::string_view input, const url::URL* base = nullptr) {
    auto result = url::parse(input, base);
    EXPECT_TRUE(result.has_value()) << input << ": " << result.error().message;
    return result ? *result : url::URL{};
}

std::string parse_error(std::string_view input, const url::URL* base = nullptr) {
    auto result = url::parse(input, base);
    EXPECT_FALSE(result.has_value()) << input << " parsed as " << result->href();
    return result ? std::string() : result.error().message;
}

TEST(UrlParse, LoopbackServerAddressesTheProgramUses) {
    struct Case {
        std::string_view input;
        std::string_view href;
        std::string_view host;
        std::string_view hostname;
        std::string_view port;
    };
    const Case cases[] = {
        {"http://127.0.0.1:7777", "http://127.0.0.1:7777/", "127.0.0.1:7777", "127.0.0.1", "7777"},
        // The default port of the scheme is dropped.
        {"http://127.0.0.1:80", "http://127.0.0.1/", "127.0.0.1", "127.0.0.1", ""},
        // An IPv4 address written as one decimal number, or in hex with fewer parts.
        {"http://2130706433/", "http://127.0.0.1/", "127.0.0.1", "127.0.0.1", ""},
        {"http://0x7f.1/", "http://127.0.0.1/", "127.0.0.1", "127.0.0.1", ""},
        {"http://[::1]:7777/", "http://[::1]:7777/", "[::1]:7777", "[::1]", "7777"},
        {"HTTP://LocalHost:7777/a/../b", "http://localhost:7777/b", "localhost:7777", "localhost",
         "7777"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto parsed = parse_ok(c.input);
        EXPECT_EQ(parsed.href(), c.href);
        EXPECT_EQ(parsed.serialized_host(), c.host);
        EXPECT_EQ(parsed.hostname(), c.hostname);
        EXPECT_EQ(parsed.serialized_port(), c.port);
    }
}

TEST(UrlParse, LoopbackAddressesKeepTheirHostKind) {
    // http://127.0.0.1/ is an IPv4 address, not a domain that happens to look like one.
    EXPECT_EQ(parse_ok("http://127.0.0.1/").host, Host{std::uint32_t{0x7F000001}});
    EXPECT_EQ(parse_ok("http://0x7f.1/").host, Host{std::uint32_t{0x7F000001}});
    const Host loopback_ipv6 = IPv6Address{{0, 0, 0, 0, 0, 0, 0, 1}};
    EXPECT_EQ(parse_ok("http://[::1]:7777/").host, loopback_ipv6);
}

TEST(UrlParse, LookalikesOfTheLoopbackAddressAreNotIt) {
    // A domain that starts with the loopback address is a domain: its last label is no number.
    auto lookalike = parse_ok("http://127.0.0.1.evil.example/");
    EXPECT_EQ(lookalike.host, Host{std::string("127.0.0.1.evil.example")});
    EXPECT_EQ(lookalike.hostname(), "127.0.0.1.evil.example");

    // Everything before "@" is credentials: the host is the part after it.
    auto credentials = parse_ok("http://127.0.0.1@evil.example/");
    EXPECT_EQ(credentials.username, "127.0.0.1");
    EXPECT_EQ(credentials.password, "");
    EXPECT_EQ(credentials.host, Host{std::string("evil.example")});
    EXPECT_EQ(credentials.href(), "http://127.0.0.1@evil.example/");
    EXPECT_EQ(credentials.origin().serialize(), "http://evil.example");
}

TEST(UrlParse, EveryPortParses) {
    for (std::uint32_t port = 0; port <= 65535; ++port) {
        std::string input = "http://127.0.0.1:" + std::to_string(port) + "/";
        auto parsed = url::parse(input);
        ASSERT_TRUE(parsed.has_value()) << input << ": " << parsed.error().message;
        if (port == 80)
            ASSERT_EQ(parsed->port, std::nullopt) << input;
        else
            ASSERT_EQ(parsed->port, port) << input;
        ASSERT_EQ(parsed->serialized_port(), port == 80 ? "" : std::to_string(port)) << input;
    }
}

TEST(UrlParse, PortsWithLeadingZerosAreNumbers) {
    EXPECT_EQ(parse_ok("http://127.0.0.1:007777/").port, 7777);
    EXPECT_EQ(parse_ok("http://127.0.0.1:00000000000000000080/").port, std::nullopt);
}

TEST(UrlParse, FailuresCarryTheirError) {
    struct Case {
        std::string_view input;
        std::string_view error;
    };
    const Case cases[] = {
        {"http://127.0.0.1:65536/", "port-out-of-range: the port is greater than 65535"},
        {"http://127.0.0.1:99999999999999999999/",
         "port-out-of-range: the port is greater than 65535"},
        {"http://127.0.0.1:77a/",
         "port-invalid: the port contains a code point that is not an ASCII digit"},
        {"http://user@/", "host-missing: the URL has credentials but no host"},
        {"http://:7777/", "host-missing: the URL has a port but no host"},
        {"http:///", "host-missing: a special URL needs a host"},
        {"127.0.0.1:7777", "missing-scheme-non-relative-URL: the input has no scheme and no base "
                           "URL it could be relative to"},
        {"http://256.0.0.1/", "IPv4-out-of-range-part: an IPv4 address part is greater than 255"},
        {"http://1.2.3.4.5/", "IPv4-too-many-parts: an IPv4 address has more than four parts"},
        {"http://4294967296/", "IPv4-out-of-range-part: the last IPv4 address part is too large"},
        {"http://1.2.3.09/", "IPv4-non-numeric-part: an IPv4 address part is not a number"},
        {"http://[::1/", "IPv6-unclosed: an IPv6 address is missing its closing \"]\""},
        {"http://a%25b/", "domain-invalid-code-point: the domain contains a forbidden code point"},
        {"http://a<b/", "domain-invalid-code-point: the domain contains a forbidden code point"},
        {"http://%C2%AD/", "domain-to-ASCII: the domain is empty"},
        {"http://\xEF\xBF\xBD.com/",
         "domain-to-ASCII: Unicode ToASCII rejected the domain: disallowed code point"},
        {"foo://a b/", "host-invalid-code-point: an opaque host contains a forbidden code point"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(parse_error(c.input), c.error);
    }
}

TEST(UrlParse, RelativeReferencesResolveAgainstTheBase) {
    auto base = parse_ok("http://127.0.0.1:7777/app/page.html?q=1#top");
    struct Case {
        std::string_view input;
        std::string_view href;
    };
    const Case cases[] = {
        {"other.html", "http://127.0.0.1:7777/app/other.html"},
        {"../up", "http://127.0.0.1:7777/up"},
        {"../../../../up", "http://127.0.0.1:7777/up"},
        {"/root", "http://127.0.0.1:7777/root"},
        {"?x=2", "http://127.0.0.1:7777/app/page.html?x=2"},
        {"#frag", "http://127.0.0.1:7777/app/page.html?q=1#frag"},
        {"", "http://127.0.0.1:7777/app/page.html?q=1"},
        {"//evil.example/x", "http://evil.example/x"},
        {R"(\\evil.example\x)", "http://evil.example/x"},
        {"https:x", "https://x/"},
        {"  \t./a%2e/%2E%2e/b\n ", "http://127.0.0.1:7777/app/b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(parse_ok(c.input, &base).href(), c.href);
    }
    // Without a base, or relative to a URL with an opaque path, a relative reference fails.
    auto opaque = parse_ok("mailto:someone@example.com");
    EXPECT_EQ(parse_error("x", &opaque),
              "missing-scheme-non-relative-URL: the input has no scheme and no base URL it "
              "could be relative to");
    EXPECT_EQ(parse_ok("#x", &opaque).href(), "mailto:someone@example.com#x");
}

TEST(UrlParse, InvalidUtf8IsReadAsReplacementCharacters) {
    // The lone continuation byte and the truncated sequence each become one U+FFFD, which the
    // path then percent-encodes.
    auto parsed = parse_ok("http://h/\x80x\xE2\x82");
    EXPECT_EQ(parsed.pathname(), "/%EF%BF%BDx%EF%BF%BD");
}

TEST(UrlParse, OpaquePathsKeepTheirSpaces) {
    auto parsed = parse_ok("data:text/plain, a b ?q#f");
    EXPECT_TRUE(parsed.has_opaque_path());
    // A space right before the query is encoded, so that removing the query later cannot leave
    // a trailing space.
    EXPECT_EQ(parsed.pathname(), "text/plain, a b%20");
    EXPECT_EQ(parsed.href(), "data:text/plain, a b%20?q#f");
}

TEST(UrlSerialize, PathThatLooksLikeAnAuthorityGetsADotSegment) {
    // The path "//p" of a URL without host would read back as a host "p"; the serializer writes
    // "/." before it so that the href parses to the same URL.
    auto parsed = parse_ok("web+demo:/.//p");
    EXPECT_EQ(parsed.href(), "web+demo:/.//p");
    EXPECT_EQ(parsed.pathname(), "//p");
    EXPECT_EQ(parse_ok(parsed.href()), parsed);
    EXPECT_EQ(parsed.serialize(url::ExcludeFragment::Yes), "web+demo:/.//p");
    EXPECT_EQ(parse_ok("http://h/p#frag").serialize(url::ExcludeFragment::Yes), "http://h/p");
}

TEST(UrlOrigin, TupleAndOpaqueOrigins) {
    struct Case {
        std::string_view input;
        std::string_view origin;
    };
    const Case cases[] = {
        {"http://127.0.0.1:7777/x", "http://127.0.0.1:7777"},
        {"https://[::1]/", "https://[::1]"},
        {"ws://Example.COM:80/", "ws://example.com"},
        {"blob:http://127.0.0.1:7777/uuid", "http://127.0.0.1:7777"},
        {"blob:ftp://host/uuid", "null"},
        {"file:///etc/hosts", "null"},
        {"about:blank", "null"},
        {"web+demo://host/", "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(parse_ok(c.input).origin().serialize(), c.origin);
    }
    auto a = parse_ok("http://127.0.0.1:7777/a").origin();
    auto b = parse_ok("http://127.0.0.1:7777/b?x").origin();
    auto other_port = parse_ok("http://127.0.0.1:7778/a").origin();
    auto opaque = parse_ok("about:blank").origin();
    EXPECT_TRUE(url::is_same_origin(a, b));
    EXPECT_FALSE(url::is_same_origin(a, other_port));
    EXPECT_TRUE(opaque.is_opaque());
    EXPECT_FALSE(url::is_same_origin(opaque, opaque));
}

TEST(HostParse, Ipv4Forms) {
    struct Case {
        std::string_view input;
        std::uint32_t address;
    };
    const Case cases[] = {
        {"127.0.0.1", 0x7F000001},  {"0x7f.0.0.1", 0x7F000001},  {"0177.0.0.1", 0x7F000001},
        {"127.1", 0x7F000001},      {"127.0.1", 0x7F000001},     {"2130706433", 0x7F000001},
        {"0x7F000001", 0x7F000001}, {"127.0.0.1.", 0x7F000001},  {"0x", 0},
        {"0xffffffff", 0xFFFFFFFF}, {"1.0x10.0300", 0x011000C0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto host = url::parse_host(c.input, url::IsOpaque::No);
        ASSERT_TRUE(host.has_value()) << host.error().message;
        EXPECT_EQ(*host, Host{c.address});
    }
    EXPECT_EQ(url::serialize_ipv4(0x7F000001), "127.0.0.1");
    EXPECT_EQ(url::serialize_ipv4(0), "0.0.0.0");
}

TEST(HostParse, Ipv6SerializationCompressesTheFirstLongestZeroRun) {
    struct Case {
        std::string_view input;
        std::string_view serialized;
    };
    const Case cases[] = {
        {"[0:0:0:0:0:0:0:1]", "[::1]"},
        {"[::]", "[::]"},
        {"[1:0:0:2:0:0:0:3]", "[1:0:0:2::3]"},
        // Of two runs of equal length, the first is compressed.
        {"[1:0:0:2:0:0:3:4]", "[1::2:0:0:3:4]"},
        // A single zero piece is not compressed.
        {"[1:2:3:4:5:6:7:0]", "[1:2:3:4:5:6:7:0]"},
        {"[1:0:3:4:5:6:7:8]", "[1:0:3:4:5:6:7:8]"},
        {"[ABCD::00EF]", "[abcd::ef]"},
        {"[::ffff:192.168.0.1]", "[::ffff:c0a8:1]"},
        {"[1::]", "[1::]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto host = url::parse_host(c.input, url::IsOpaque::No);
        ASSERT_TRUE(host.has_value()) << host.error().message;
        EXPECT_EQ(url::serialize_host(*host), c.serialized);
    }
}

TEST(HostParse, Ipv6Failures) {
    struct Case {
        std::string_view input;
        std::string_view error;
    };
    const Case cases[] = {
        {"[1:2:3:4:5:6:7:8:9]", "IPv6-too-many-pieces: an IPv6 address has more than eight pieces"},
        {"[1::2::3]", "IPv6-multiple-compression: an IPv6 address has more than one \"::\""},
        {"[:1]", "IPv6-invalid-compression: an IPv6 address starts with a single \":\""},
        {"[1:2]", "IPv6-too-few-pieces: an IPv6 address has fewer than eight pieces"},
        {"[1:]", "IPv6-invalid-code-point: an IPv6 address ends with a single \":\""},
        {"[1:x::]", "IPv6-invalid-code-point: an IPv6 address contains an unexpected code point"},
        {"[12345::]", "IPv6-invalid-code-point: an IPv6 address contains an unexpected code point"},
        {"[::1.2.3]",
         "IPv4-in-IPv6-too-few-parts: an embedded IPv4 address has fewer than four parts"},
        {"[::1.2.3.256]",
         "IPv4-in-IPv6-out-of-range-part: an embedded IPv4 address part is greater than 255"},
        {"[::01.2.3.4]",
         "IPv4-in-IPv6-invalid-code-point: an embedded IPv4 address part has a leading zero"},
        {"[::1.2.3.4.5]",
         "IPv4-in-IPv6-invalid-code-point: an embedded IPv4 address has an unexpected code point"},
        {"[::.1.2.3]", "IPv4-in-IPv6-invalid-code-point: an embedded IPv4 address part is empty"},
        {"[1:2:3:4:5:6:7:1.2.3.4]", "IPv4-in-IPv6-too-many-pieces: an embedded IPv4 address does "
                                    "not fit in the IPv6 address"},
        {"[::1", "IPv6-unclosed: an IPv6 address is missing its closing \"]\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto host = url::parse_host(c.input, url::IsOpaque::No);
        ASSERT_FALSE(host.has_value()) << url::serialize_host(*host);
        EXPECT_EQ(host.error().message, c.error);
    }
}

TEST(HostParse, DomainsAndOpaqueHosts) {
    // Domains are percent-decoded, then mapped to lowercase ASCII; opaque hosts are kept as
    // written, with only C0 controls and non-ASCII percent-encoded.
    EXPECT_EQ(url::parse_host("Ex%41mple.COM", url::IsOpaque::No),
              Host{std::string("example.com")});
    EXPECT_EQ(url::parse_host("B\xC3\xBC"
                              "cher.de",
                              url::IsOpaque::No),
              Host{std::string("xn--bcher-kva.de")});
    EXPECT_EQ(url::parse_host("Ex%41mple.COM", url::IsOpaque::Yes),
              Host{url::OpaqueHost{"Ex%41mple.COM"}});
    EXPECT_EQ(url::parse_host("B\xC3\xBC"
                              "cher",
                              url::IsOpaque::Yes),
              Host{url::OpaqueHost{"B%C3%BCcher"}});
    EXPECT_EQ(url::parse_host("", url::IsOpaque::Yes), Host{url::EmptyHost{}});
    // A domain whose last label is a number, decimal or "0x" hexadecimal, must be a valid IPv4
    // address.
    for (std::string_view input : {"example.1", "example.0x", "example.0x1f."}) {
        SCOPED_TRACE(input);
        auto not_ipv4 = url::parse_host(input, url::IsOpaque::No);
        ASSERT_FALSE(not_ipv4.has_value());
        EXPECT_EQ(not_ipv4.error().message,
                  "IPv4-non-numeric-part: an IPv4 address part is not a number");
    }
    // A last label that only looks hexadecimal after "0x" is a domain.
    EXPECT_EQ(url::parse_host("example.0xg", url::IsOpaque::No), Host{std::string("example.0xg")});
}

TEST(DomainToAscii, StrictAndLenientRules) {
    EXPECT_EQ(url::domain_to_ascii("a_b.Example", url::BeStrict::No), "a_b.example");
    EXPECT_EQ(url::domain_to_ascii("xn--a.example", url::BeStrict::No), "xn--a.example");
    EXPECT_EQ(url::domain_to_ascii("\xE2\x99\xA5.net", url::BeStrict::No), "xn--g6h.net");
    std::string long_label(64, 'a');
    EXPECT_EQ(url::domain_to_ascii(long_label, url::BeStrict::No), long_label);

    struct Case {
        std::string_view domain;
        url::BeStrict be_strict;
        std::string_view error;
    };
    const Case cases[] = {
        // Strict mode applies the STD3 ASCII rules and the DNS length limits.
        {"a_b.example", url::BeStrict::Yes,
         "domain-to-ASCII: Unicode ToASCII rejected the domain: disallowed code point"},
        {long_label, url::BeStrict::Yes,
         "domain-to-ASCII: Unicode ToASCII rejected the domain: label too long"},
        // The bidi and joiner rules apply in both modes.
        {"\xD9\x8A"
         "a",
         url::BeStrict::No, "domain-to-ASCII: Unicode ToASCII rejected the domain: bidi rule"},
        {"\xE2\x80\x8D.example", url::BeStrict::No,
         "domain-to-ASCII: Unicode ToASCII rejected the domain: joiner rule"},
        {"xn--a.\xC3\x9F", url::BeStrict::No,
         "domain-to-ASCII: Unicode ToASCII rejected the domain: invalid ACE label"},
        {"a\xEF\xBC\x9C.example", url::BeStrict::No,
         "domain-invalid-code-point: the domain contains a forbidden code point"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.domain);
        auto result = url::domain_to_ascii(c.domain, c.be_strict);
        ASSERT_FALSE(result.has_value()) << *result;
        EXPECT_EQ(result.error().message, c.error);
    }
}

TEST(PercentEncoding, EachSetEncodesItsCodePoints) {
    struct Case {
        url::PercentEncodeSet set;
        std::string_view encoded;
    };
    // Every printable ASCII code point that some set encodes, plus a space, a C0 control and a
    // non-ASCII code point.
    const std::string input = " \"#$%&'()+,/:;<=>?@[\\]^`{|}~!\x01\xC3\xA9";
    const Case cases[] = {
        {url::PercentEncodeSet::C0Control, " \"#$%&'()+,/:;<=>?@[\\]^`{|}~!%01%C3%A9"},
        {url::PercentEncodeSet::Fragment, "%20%22#$%&'()+,/:;%3C=%3E?@[\\]^%60{|}~!%01%C3%A9"},
        {url::PercentEncodeSet::Query, "%20%22%23$%&'()+,/:;%3C=%3E?@[\\]^`{|}~!%01%C3%A9"},
        {url::PercentEncodeSet::SpecialQuery,
         "%20%22%23$%&%27()+,/:;%3C=%3E?@[\\]^`{|}~!%01%C3%A9"},
        {url::PercentEncodeSet::Path,
         "%20%22%23$%&'()+,/:;%3C=%3E%3F@[\\]%5E%60%7B|%7D~!%01%C3%A9"},
        {url::PercentEncodeSet::Userinfo,
         "%20%22%23$%&'()+,%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D~!%01%C3%A9"},
        {url::PercentEncodeSet::Component,
         "%20%22%23%24%25%26'()%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D~!%01%C3%A9"},
        {url::PercentEncodeSet::ApplicationXWwwFormUrlencoded,
         "%20%22%23%24%25%26%27%28%29%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D%7E%21%"
         "01%C3%A9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.set));
        EXPECT_EQ(url::utf8_percent_encode(input, c.set), c.encoded);
    }
    EXPECT_EQ(
        url::percent_encode_after_encoding(
            "a b+c", url::PercentEncodeSet::ApplicationXWwwFormUrlencoded, url::SpaceAsPlus::Yes),
        "a+b%2Bc");
    // Invalid UTF-8 is encoded as U+FFFD.
    EXPECT_EQ(url::utf8_percent_encode("\xFF", url::PercentEncodeSet::C0Control), "%EF%BF%BD");
}

TEST(PercentEncoding, DecodeLeavesMalformedSequencesAlone) {
    EXPECT_EQ(url::percent_decode("%41%zz%4%"), "A%zz%4%");
    EXPECT_EQ(url::percent_decode("%c3%A9%00"), std::string("\xC3\xA9\0", 3));
}

TEST(Setters, UsernameAndPasswordAreEncoded) {
    auto parsed = parse_ok("http://127.0.0.1:7777/");
    url::set_username(parsed, "us:er@");
    url::set_password(parsed, "p@ss word");
    EXPECT_EQ(parsed.href(), "http://us%3Aer%40:p%40ss%20word@127.0.0.1:7777/");
    url::set_username(parsed, "");
    url::set_password(parsed, "");
    EXPECT_EQ(parsed.href(), "http://127.0.0.1:7777/");
}

// The state overrides are what URL Pattern canonicalisation uses: each test starts from a URL and
// feeds one component through the basic URL parser.
class StateOverride : public ::testing::Test {
protected:
    url::URL m_url = parse_ok("http://user@example.com:8080/a/b?q#f");
};

TEST_F(StateOverride, SchemeChangesOnlyWithinTheSameKind) {
    ASSERT_TRUE(url::basic_parse("https:", nullptr, m_url, url::State::SchemeStart).has_value());
    EXPECT_EQ(m_url.scheme, "https");
    // A special scheme cannot become a non-special one; the parser returns without a change.
    ASSERT_TRUE(url::basic_parse("foo:", nullptr, m_url, url::State::SchemeStart).has_value());
    EXPECT_EQ(m_url.scheme, "https");
    // A URL with credentials cannot become a file URL.
    ASSERT_TRUE(url::basic_parse("file:", nullptr, m_url, url::State::SchemeStart).has_value());
    EXPECT_EQ(m_url.scheme, "https");
    auto error = url::basic_parse("1http:", nullptr, m_url, url::State::SchemeStart);
    ASSERT_FALSE(error.has_value());
    EXPECT_EQ(error.error().message, "invalid-scheme: a scheme must start with an ASCII letter");
    error = url::basic_parse("ht tp:", nullptr, m_url, url::State::SchemeStart);
    ASSERT_FALSE(error.has_value());
    EXPECT_EQ(error.error().message, "invalid-scheme: a scheme contains a code point other than an "
                                     "ASCII letter, digit, \"+\", \"-\" or \".\"");
}

TEST_F(StateOverride, SchemeChangeDropsANewDefaultPort) {
    m_url.port = 443;
    ASSERT_TRUE(url::basic_parse("https:", nullptr, m_url, url::State::SchemeStart).has_value());
    EXPECT_EQ(m_url.port, std::nullopt);
}

TEST_F(StateOverride, Hostname) {
    ASSERT_TRUE(url::basic_parse("Other.Example/x", nullptr, m_url, url::State::Hostname));
    EXPECT_EQ(m_url.host, Host{std::string("other.example")});
    EXPECT_EQ(m_url.pathname(), "/a/b");
    auto error = url::basic_parse("example.org:1", nullptr, m_url, url::State::Hostname);
    ASSERT_FALSE(error.has_value());
    EXPECT_EQ(error.error().message, "invalid-hostname: a hostname cannot contain a port");
    EXPECT_EQ(m_url.host, Host{std::string("other.example")});
    // The host state takes a port as well.
    ASSERT_TRUE(url::basic_parse("example.org:1", nullptr, m_url, url::State::Host));
    EXPECT_EQ(m_url.serialized_host(), "example.org:1");
}

TEST_F(StateOverride, Port) {
    ASSERT_TRUE(url::basic_parse("7777abc", nullptr, m_url, url::State::Port).has_value());
    EXPECT_EQ(m_url.port, 7777);
    ASSERT_TRUE(url::basic_parse("80", nullptr, m_url, url::State::Port).has_value());
    EXPECT_EQ(m_url.port, std::nullopt);
    auto error = url::basic_parse("abc", nullptr, m_url, url::State::Port);
    ASSERT_FALSE(error.has_value());
    EXPECT_EQ(error.error().message, "port-invalid: the port is not a number");
    error = url::basic_parse("65536", nullptr, m_url, url::State::Port);
    ASSERT_FALSE(error.has_value());
    EXPECT_EQ(error.error().message, "port-out-of-range: the port is greater than 65535");
}

TEST_F(StateOverride, PathQueryAndFragment) {
    m_url.path = std::vector<std::string>{};
    ASSERT_TRUE(url::basic_parse("/x y/../z?#", nullptr, m_url, url::State::PathStart));
    // With a state override "?" and "#" are path code points.
    EXPECT_EQ(m_url.pathname(), "/z%3F%23");
    m_url.query = std::string();
    ASSERT_TRUE(url::basic_parse("a b#'", nullptr, m_url, url::State::Query));
    EXPECT_EQ(m_url.query, "a%20b%23%27");
    m_url.fragment = std::string();
    ASSERT_TRUE(url::basic_parse("a b`#", nullptr, m_url, url::State::Fragment));
    EXPECT_EQ(m_url.fragment, "a%20b%60#");
    EXPECT_EQ(m_url.href(), "http://user@example.com:8080/z%3F%23?a%20b%23%27#a%20b%60#");
}

TEST(StateOverrideOpaque, OpaquePath) {
    url::URL record;
    record.scheme = "data";
    record.path = std::string();
    ASSERT_TRUE(url::basic_parse("te\txt\x01 ", nullptr, record, url::State::OpaquePath));
    // Tabs and newlines are removed even with a state override, but the input is not trimmed.
    EXPECT_EQ(std::get<std::string>(record.path), "text%01 ");
}

} // namespace
