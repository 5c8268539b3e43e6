#pragma once

// The URL Pattern Standard (https://urlpattern.spec.whatwg.org/): patterns over the components of
// a URL, compiled into PCRE2 regular expressions.
//
// All strings going in and out are UTF-8; ill-formed UTF-8 in an input is read as U+FFFD, one for
// each maximal subpart, as lib/url reads it. Every failure is a value: where the standard throws a
// TypeError, these functions return an Error whose kind is ErrorKind::Invalid. The standard's
// regular expressions are JavaScript expressions with the "v" flag; they are translated to PCRE2
// (see regexp_translator.h). A valid JavaScript expression that PCRE2 cannot express (for example a
// lookbehind of unbounded length) gives an Error of kind ErrorKind::Unsupported.

#include "lib/url/url.h"

#include <array>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace url_pattern {

enum class ErrorKind {
    // The standard's TypeError: the pattern or input is malformed.
    Invalid,
    // The pattern is valid, but its regular expression needs a feature PCRE2 cannot express.
    Unsupported,
};

struct Error {
    std::string message;
    ErrorKind kind{ErrorKind::Invalid};
    bool operator==(const Error&) const = default;
};

enum class IgnoreCase { No, Yes };

// https://urlpattern.spec.whatwg.org/#dictdef-urlpatterninit
struct Init {
    std::optional<std::string> protocol;
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::optional<std::string> hostname;
    std::optional<std::string> port;
    std::optional<std::string> pathname;
    std::optional<std::string> search;
    std::optional<std::string> hash;
    std::optional<std::string> base_url;
    bool operator==(const Init&) const = default;
};

// https://urlpattern.spec.whatwg.org/#parse-a-constructor-string: the components a constructor
// string names, before "process a URLPatternInit" fills in and canonicalizes the rest.
std::expected<Init, Error> parse_constructor_string(std::string_view input);

// https://urlpattern.spec.whatwg.org/#dictdef-urlpatterncomponentresult
struct ComponentResult {
    struct Group {
        std::string name;
        // Absent when the group did not take part in the match (JavaScript's undefined).
        std::optional<std::string> value;
        bool operator==(const Group&) const = default;
    };
    std::string input;
    // In the order of the groups in the pattern.
    std::vector<Group> groups;

    // The group of the given name, or null when the pattern has no such group.
    const Group* group(std::string_view name) const;
    bool operator==(const ComponentResult&) const = default;
};

// What a pattern was matched against: a URL string (followed by its base URL string, if any), a
// URLPatternInit, or an already parsed URL record.
using Input = std::variant<std::string, Init, url::URL>;

// https://urlpattern.spec.whatwg.org/#dictdef-urlpatternresult
struct Result {
    std::vector<Input> inputs;
    ComponentResult protocol;
    ComponentResult username;
    ComponentResult password;
    ComponentResult hostname;
    ComponentResult port;
    ComponentResult pathname;
    ComponentResult search;
    ComponentResult hash;
};

namespace detail {
struct CompiledRegexp;
}

// https://urlpattern.spec.whatwg.org/#component
struct Component {
    std::string pattern_string;
    // The compiled expression; shared between copies of a pattern, since it is never modified.
    std::shared_ptr<const detail::CompiledRegexp> regexp;
    std::vector<std::string> group_names;
    // For each entry of group_names, the number of its capturing group in `regexp`. Regexp parts
    // may hold named groups of their own, so the numbers need not be consecutive.
    std::vector<std::size_t> group_numbers;
    bool has_regexp_groups{false};
};

// https://urlpattern.spec.whatwg.org/#url-pattern
class UrlPattern {
public:
    // https://urlpattern.spec.whatwg.org/#url-pattern-create with a constructor string and an
    // optional base URL.
    static std::expected<UrlPattern, Error> create(std::string_view input,
                                                   std::optional<std::string_view> base_url,
                                                   IgnoreCase ignore_case);
    // https://urlpattern.spec.whatwg.org/#url-pattern-create with a URLPatternInit.
    static std::expected<UrlPattern, Error> create(const Init& input, IgnoreCase ignore_case);
    // The same, with the constructor's separate base URL argument, which the standard refuses
    // (TypeError) for a URLPatternInit input; the URLPatternInit carries its own base_url.
    static std::expected<UrlPattern, Error>
    create(const Init& input, std::optional<std::string_view> base_url, IgnoreCase ignore_case);

    // https://urlpattern.spec.whatwg.org/#url-pattern-match, in full: the result, null when the
    // input does not match, or the TypeError the standard throws for a URLPatternInit input given
    // together with a base URL string.
    std::expected<std::optional<Result>, Error>
    match(const Input& input, std::optional<std::string_view> base_url = {}) const;

    // The test() and exec() methods for each kind of input.
    bool test(std::string_view url, std::optional<std::string_view> base_url = {}) const;
    bool test(const Init& input) const;
    bool test(const url::URL& url) const;
    std::optional<Result> exec(std::string_view url,
                               std::optional<std::string_view> base_url = {}) const;
    std::optional<Result> exec(const Init& input) const;
    std::optional<Result> exec(const url::URL& url) const;

    // The component pattern strings (the getters of the URLPattern class).
    const std::string& protocol() const { return m_protocol.pattern_string; }
    const std::string& username() const { return m_username.pattern_string; }
    const std::string& password() const { return m_password.pattern_string; }
    const std::string& hostname() const { return m_hostname.pattern_string; }
    const std::string& port() const { return m_port.pattern_string; }
    const std::string& pathname() const { return m_pathname.pattern_string; }
    const std::string& search() const { return m_search.pattern_string; }
    const std::string& hash() const { return m_hash.pattern_string; }

    // https://urlpattern.spec.whatwg.org/#url-pattern-has-regexp-groups
    bool has_regexp_groups() const;

private:
    UrlPattern() = default;
    std::array<const Component*, 8> components() const;
    bool matches_values(const std::array<std::string, 8>& values) const;
    static std::expected<UrlPattern, Error> create_from_init(const Init& init,
                                                             IgnoreCase ignore_case);

    Component m_protocol;
    Component m_username;
    Component m_password;
    Component m_hostname;
    Component m_port;
    Component m_pathname;
    Component m_search;
    Component m_hash;
};

} // namespace url_pattern
