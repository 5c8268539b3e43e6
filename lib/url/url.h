#pragma once

// The WHATWG URL Standard (https://url.spec.whatwg.org/): URL records, the basic URL parser with
// and without a state override, hosts, percent-encoding, serialization and origins.
// All strings going in and out are UTF-8. Invalid UTF-8 in an input is read as U+FFFD, which is
// what converting the input to a USVString would give.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace url {

// https://url.spec.whatwg.org/#basic-url-parser, the states of the state machine. Declared before
// the Host type because g++ -Wshadow would otherwise take State::Host for a shadowing name.
enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Hostname,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

// Every failure of this library is a value carrying a printable description.
struct ParseError {
    std::string message;
    bool operator==(const ParseError&) const = default;
};

// https://url.spec.whatwg.org/#concept-ipv6
struct IPv6Address {
    std::array<std::uint16_t, 8> pieces{};
    bool operator==(const IPv6Address&) const = default;
};

// https://url.spec.whatwg.org/#opaque-host
struct OpaqueHost {
    std::string value;
    bool operator==(const OpaqueHost&) const = default;
};

// https://url.spec.whatwg.org/#empty-host
struct EmptyHost {
    bool operator==(const EmptyHost&) const = default;
};

// https://url.spec.whatwg.org/#concept-host
// A std::string alternative is a domain (already ASCII, lowercased); a std::uint32_t is an IPv4
// address.
using Host = std::variant<std::string, std::uint32_t, IPv6Address, OpaqueHost, EmptyHost>;

// https://url.spec.whatwg.org/#concept-host-serializer
std::string serialize_host(const Host& host);
// https://url.spec.whatwg.org/#concept-ipv4-serializer
std::string serialize_ipv4(std::uint32_t address);
// https://url.spec.whatwg.org/#concept-ipv6-serializer (without the surrounding brackets).
std::string serialize_ipv6(const IPv6Address& address);

enum class ExcludeFragment { No, Yes };
enum class IsOpaque { No, Yes };
enum class BeStrict { No, Yes };

// https://url.spec.whatwg.org/#concept-url-origin and https://html.spec.whatwg.org/#concept-origin
struct Origin {
    // https://html.spec.whatwg.org/#concept-origin-tuple
    struct Tuple {
        std::string scheme;
        Host host;
        std::optional<std::uint16_t> port;
        bool operator==(const Tuple&) const = default;
    };

    // An absent tuple is an opaque origin.
    std::optional<Tuple> tuple;

    bool is_opaque() const { return !tuple.has_value(); }
    // https://html.spec.whatwg.org/#ascii-serialisation-of-an-origin ("null" when opaque).
    std::string serialize() const;
};

// https://html.spec.whatwg.org/#same-origin. An opaque origin is only the same origin as itself;
// a copied Origin value has no identity, so two opaque origins never compare as the same here.
bool is_same_origin(const Origin& a, const Origin& b);

// https://url.spec.whatwg.org/#concept-url
struct URL {
    std::string scheme;
    std::string username;
    std::string password;
    std::optional<Host> host;
    std::optional<std::uint16_t> port;
    // A std::string is an opaque path; a vector holds the path segments.
    std::variant<std::string, std::vector<std::string>> path{std::vector<std::string>{}};
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    bool operator==(const URL&) const = default;

    // https://url.spec.whatwg.org/#is-special
    bool is_special() const;
    // https://url.spec.whatwg.org/#url-opaque-path
    bool has_opaque_path() const;
    // https://url.spec.whatwg.org/#include-credentials
    bool includes_credentials() const;
    // https://url.spec.whatwg.org/#cannot-have-a-username-password-port
    bool cannot_have_username_password_port() const;

    // https://url.spec.whatwg.org/#concept-url-serializer
    std::string serialize(ExcludeFragment exclude_fragment = ExcludeFragment::No) const;
    // https://url.spec.whatwg.org/#url-path-serializer
    std::string serialize_path() const;
    // https://url.spec.whatwg.org/#concept-url-origin
    Origin origin() const;

    // The getters of the URL API (https://url.spec.whatwg.org/#api). The username and password
    // getters return the members of the same names unchanged; the host and port getters are
    // serialized_host() and serialized_port(), because the record's members own those names.
    std::string href() const { return serialize(); }
    std::string serialized_origin() const { return origin().serialize(); }
    std::string protocol() const;
    std::string serialized_host() const;
    std::string hostname() const;
    std::string serialized_port() const;
    std::string pathname() const { return serialize_path(); }
    std::string search() const;
    std::string hash() const;
};

// https://url.spec.whatwg.org/#special-scheme
bool is_special_scheme(std::string_view scheme);
// https://url.spec.whatwg.org/#default-port
std::optional<std::uint16_t> default_port(std::string_view scheme);

// The API URL parser: https://url.spec.whatwg.org/#concept-url-parser (a basic parse without a
// state override; blob URL entries are not part of this library).
std::expected<URL, ParseError> parse(std::string_view input, const URL* base = nullptr);

// The basic URL parser with a given url and state override:
// https://url.spec.whatwg.org/#concept-basic-url-parser
// Returns failure, or success after modifying `url` in place (the standard's early "return" cases
// are successes too).
std::expected<void, ParseError> basic_parse(std::string_view input, const URL* base, URL& url,
                                            State state_override);

// https://url.spec.whatwg.org/#set-the-username
void set_username(URL& url, std::string_view username);
// https://url.spec.whatwg.org/#set-the-password
void set_password(URL& url, std::string_view password);

// https://url.spec.whatwg.org/#concept-host-parser
std::expected<Host, ParseError> parse_host(std::string_view input, IsOpaque is_opaque);
// https://url.spec.whatwg.org/#concept-domain-to-ascii
// Non-ASCII domains go through ICU's UTS #46 implementation, so they follow the IDNA mapping
// table of the installed ICU (Unicode 15.0 for ICU 72); ASCII domains are only lowercased.
// Safe to call from several threads at once.
std::expected<std::string, ParseError> domain_to_ascii(std::string_view domain, BeStrict be_strict);
// https://url.spec.whatwg.org/#concept-ipv4-parser
std::expected<std::uint32_t, ParseError> parse_ipv4(std::string_view input);
// https://url.spec.whatwg.org/#concept-ipv6-parser
std::expected<IPv6Address, ParseError> parse_ipv6(std::string_view input);

// https://url.spec.whatwg.org/#percent-encoded-bytes, the percent-encode sets.
enum class PercentEncodeSet {
    C0Control,
    Fragment,
    Query,
    SpecialQuery,
    Path,
    Userinfo,
    Component,
    ApplicationXWwwFormUrlencoded,
};
enum class SpaceAsPlus { No, Yes };

// Whether a code point is in the given percent-encode set.
bool in_percent_encode_set(char32_t code_point, PercentEncodeSet set);
// https://url.spec.whatwg.org/#string-percent-encode-after-encoding with UTF-8 as the encoding,
// the only encoding this library supports. Invalid UTF-8 in `input` is encoded as U+FFFD.
std::string percent_encode_after_encoding(std::string_view input, PercentEncodeSet set,
                                          SpaceAsPlus space_as_plus = SpaceAsPlus::No);
// https://url.spec.whatwg.org/#string-utf-8-percent-encode
std::string utf8_percent_encode(std::string_view input, PercentEncodeSet set);
// https://url.spec.whatwg.org/#percent-decode (bytes in, bytes out; the result may not be UTF-8).
std::string percent_decode(std::string_view input);

} // namespace url
