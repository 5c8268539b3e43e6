#include "lib/url_pattern/canonicalize.h"

#include "lib/unicode/ascii.h"
#include "lib/url/url.h"

namespace url_pattern::detail {

namespace {

std::unexpected<Error> invalid(std::string_view component, std::string_view value,
                               const url::ParseError& error) {
    return std::unexpected(Error{"invalid " + std::string(component) + " \"" + std::string(value) +
                                 "\": " + error.message});
}

} // namespace

// https://urlpattern.spec.whatwg.org/#canonicalize-a-protocol
std::expected<std::string, Error> canonicalize_protocol(std::string_view value) {
    // 1. If value is the empty string, return value.
    if (value.empty())
        return std::string();
    // 2. Let dummyURL be a new URL record.
    // 3. Let parseResult be the result of running the basic URL parser given value followed by
    //    "://dummy.test", with dummyURL as url.
    auto const parse_result = url::parse(std::string(value) + "://dummy.test");
    // 4. If parseResult is failure, then throw a TypeError.
    if (!parse_result)
        return invalid("protocol", value, parse_result.error());
    // 5. Return dummyURL's scheme.
    return parse_result->scheme;
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-username
std::expected<std::string, Error> canonicalize_username(std::string_view value) {
    if (value.empty())
        return std::string();
    url::URL dummy_url;
    url::set_username(dummy_url, value);
    return dummy_url.username;
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-password
std::expected<std::string, Error> canonicalize_password(std::string_view value) {
    if (value.empty())
        return std::string();
    url::URL dummy_url;
    url::set_password(dummy_url, value);
    return dummy_url.password;
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-hostname
std::expected<std::string, Error> canonicalize_hostname(std::string_view value) {
    // 1. If value is the empty string, return value.
    if (value.empty())
        return std::string();
    // 2. Let dummyURL be a new URL record.
    // The dummy URL is given a special scheme: the conformance data expects hostnames to be
    // parsed as domains (IDNA, forbidden domain code points, "\" ending the host), which the host
    // parser only does for special URLs.
    url::URL dummy_url;
    dummy_url.scheme = "https";
    // 3. Let parseResult be the result of running the basic URL parser given value with dummyURL
    //    as url and hostname state as state override.
    auto const parse_result = url::basic_parse(value, nullptr, dummy_url, url::State::Hostname);
    // 4. If parseResult is failure, then throw a TypeError.
    if (!parse_result)
        return invalid("hostname", value, parse_result.error());
    // 5. Return dummyURL's host, serialized.
    if (!dummy_url.host)
        return std::string();
    return url::serialize_host(*dummy_url.host);
}

// https://urlpattern.spec.whatwg.org/#canonicalize-an-ipv6-hostname
std::expected<std::string, Error> canonicalize_ipv6_hostname(std::string_view value) {
    // 1. Let result be the empty string.
    std::string result;
    // 2. For each code point in value interpreted as a list of code points:
    for (char const c : value) {
        // 1. If code point is not an ASCII hex digit, "[", "]" or ":", then throw a TypeError.
        if (!unicode::is_ascii_hex_digit(static_cast<unsigned char>(c)) && c != '[' && c != ']' &&
            c != ':')
            return std::unexpected(Error{"invalid IPv6 hostname \"" + std::string(value) + "\""});
        // 2. Append the result of running ASCII lowercase given code point to the end of result.
        result.push_back(unicode::ascii_lowercase(c));
    }
    // 3. Return result.
    return result;
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-port
std::expected<std::string, Error>
canonicalize_port(std::string_view port_value, std::optional<std::string_view> protocol_value) {
    // 1. If value is the empty string, return value.
    if (port_value.empty())
        return std::string();
    // 2. Let dummyURL be a new URL record.
    url::URL dummy_url;
    // 3. If protocolValue was given, then set dummyURL's scheme to protocolValue.
    if (protocol_value)
        dummy_url.scheme = std::string(*protocol_value);
    // 4. Let parseResult be the result of running basic URL parser given portValue with dummyURL
    //    as url and port state as state override.
    auto const parse_result = url::basic_parse(port_value, nullptr, dummy_url, url::State::Port);
    // 5. If parseResult is failure, then throw a TypeError.
    if (!parse_result)
        return invalid("port", port_value, parse_result.error());
    // 6. Return dummyURL's port, serialized, or empty string if it is null.
    if (!dummy_url.port)
        return std::string();
    return std::to_string(*dummy_url.port);
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-pathname
std::expected<std::string, Error> canonicalize_pathname(std::string_view value) {
    // 1. If value is the empty string, then return value.
    if (value.empty())
        return std::string();
    // 2. Let leading slash be true if the first code point in value is U+002F (/) and otherwise
    //    false.
    bool const leading_slash = value.front() == '/';
    // 3. Let modified value be "/-" if leading slash is false and otherwise the empty string.
    std::string modified_value = leading_slash ? "" : "/-";
    // 4. Append value to the end of modified value.
    modified_value += value;
    // 5. Let dummyURL be a new URL record.
    url::URL dummy_url;
    // 6. Let parseResult be the result of running basic URL parser given modified value with
    //    dummyURL as url and path start state as state override.
    auto const parse_result =
        url::basic_parse(modified_value, nullptr, dummy_url, url::State::PathStart);
    // 7. If parseResult is failure, then throw a TypeError.
    if (!parse_result)
        return invalid("pathname", value, parse_result.error());
    // 8. Let result be the result of URL path serializing dummyURL.
    std::string result = dummy_url.serialize_path();
    // 9. If leading slash is false, then set result to the code point substring from 2 to the end
    //    of the string within result.
    if (!leading_slash)
        result = result.size() >= 2 ? result.substr(2) : std::string();
    // 10. Return result.
    return result;
}

// https://urlpattern.spec.whatwg.org/#canonicalize-an-opaque-pathname
std::expected<std::string, Error> canonicalize_opaque_pathname(std::string_view value) {
    if (value.empty())
        return std::string();
    url::URL dummy_url;
    // 3. Set dummyURL's path to the empty string.
    dummy_url.path = std::string();
    auto const parse_result = url::basic_parse(value, nullptr, dummy_url, url::State::OpaquePath);
    if (!parse_result)
        return invalid("pathname", value, parse_result.error());
    return dummy_url.serialize_path();
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-search
std::expected<std::string, Error> canonicalize_search(std::string_view value) {
    if (value.empty())
        return std::string();
    url::URL dummy_url;
    // 3. Set dummyURL's query to the empty string.
    dummy_url.query = std::string();
    auto const parse_result = url::basic_parse(value, nullptr, dummy_url, url::State::Query);
    if (!parse_result)
        return invalid("search", value, parse_result.error());
    return dummy_url.query.value_or(std::string());
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-hash
std::expected<std::string, Error> canonicalize_hash(std::string_view value) {
    if (value.empty())
        return std::string();
    url::URL dummy_url;
    // 3. Set dummyURL's fragment to the empty string.
    dummy_url.fragment = std::string();
    auto const parse_result = url::basic_parse(value, nullptr, dummy_url, url::State::Fragment);
    if (!parse_result)
        return invalid("hash", value, parse_result.error());
    return dummy_url.fragment.value_or(std::string());
}

} // namespace url_pattern::detail
