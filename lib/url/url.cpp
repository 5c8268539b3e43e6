// URL records of the WHATWG URL Standard: https://url.spec.whatwg.org/#urls

#include "lib/url/url.h"

#include <array>
#include <utility>

namespace url {

namespace {

struct SpecialScheme {
    std::string_view scheme;
    std::optional<std::uint16_t> default_port;
};

// https://url.spec.whatwg.org/#special-scheme
constexpr std::array<SpecialScheme, 6> special_schemes{{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

} // namespace

bool is_special_scheme(std::string_view scheme) {
    for (const auto& special : special_schemes) {
        if (special.scheme == scheme)
            return true;
    }
    return false;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    for (const auto& special : special_schemes) {
        if (special.scheme == scheme)
            return special.default_port;
    }
    return std::nullopt;
}

bool URL::is_special() const {
    return is_special_scheme(scheme);
}

bool URL::has_opaque_path() const {
    return std::holds_alternative<std::string>(path);
}

bool URL::includes_credentials() const {
    return !username.empty() || !password.empty();
}

bool URL::cannot_have_username_password_port() const {
    // A URL cannot have a username/password/port if its host is null or the empty host, or its
    // scheme is "file".
    return !host.has_value() || std::holds_alternative<EmptyHost>(*host) || scheme == "file";
}

std::string URL::serialize_path() const {
    // https://url.spec.whatwg.org/#url-path-serializer
    // 1. If url has an opaque path, then return url's path.
    if (const auto* opaque = std::get_if<std::string>(&path))
        return *opaque;
    // 2-3. Otherwise, "/" followed by each segment.
    std::string output;
    for (const auto& segment : std::get<std::vector<std::string>>(path)) {
        output.push_back('/');
        output += segment;
    }
    return output;
}

std::string URL::serialize(ExcludeFragment exclude_fragment) const {
    // https://url.spec.whatwg.org/#concept-url-serializer
    // 1. Let output be url's scheme and U+003A (:) concatenated.
    std::string output = scheme + ":";
    // 2. If url's host is non-null:
    if (host) {
        // 2.1. Append "//" to output.
        output += "//";
        // 2.2. If url includes credentials, then append the username, then ":" and the password
        // if the password is not the empty string, then "@".
        if (includes_credentials()) {
            output += username;
            if (!password.empty()) {
                output.push_back(':');
                output += password;
            }
            output.push_back('@');
        }
        // 2.3. Append url's host, serialized, to output.
        output += serialize_host(*host);
        // 2.4. If url's port is non-null, append U+003A (:) followed by url's port, serialized.
        if (port) {
            output.push_back(':');
            output += std::to_string(*port);
        }
    }
    // 3. If url's host is null, url does not have an opaque path, url's path's size is greater
    // than 1, and url's path[0] is the empty string, then append "/." to output. This keeps a
    // path such as "//x" from reading back as a host.
    if (!host) {
        if (const auto* segments = std::get_if<std::vector<std::string>>(&path);
            segments && segments->size() > 1 && segments->front().empty())
            output += "/.";
    }
    // 4. Append the result of URL path serializing url to output.
    output += serialize_path();
    // 5. If url's query is non-null, append U+003F (?), followed by url's query, to output.
    if (query) {
        output.push_back('?');
        output += *query;
    }
    // 6. If exclude fragment is false and url's fragment is non-null, then append U+0023 (#),
    // followed by url's fragment, to output.
    if (exclude_fragment == ExcludeFragment::No && fragment) {
        output.push_back('#');
        output += *fragment;
    }
    // 7. Return output.
    return output;
}

Origin URL::origin() const {
    // https://url.spec.whatwg.org/#concept-url-origin
    // "blob": a blob URL entry is never present here, so the origin comes from the path.
    if (scheme == "blob") {
        // 2. Let pathURL be the result of parsing the result of URL path serializing url.
        auto path_url = parse(serialize_path());
        // 3. If pathURL is failure, then return a new opaque origin.
        // 4. If pathURL's scheme is "http", "https", or "file", then return pathURL's origin.
        // (The file case yields an opaque origin below, which is the same as returning one.)
        if (path_url && (path_url->scheme == "http" || path_url->scheme == "https"))
            return path_url->origin();
        // 5. Return a new opaque origin.
        return Origin{};
    }
    // "ftp", "http", "https", "ws", "wss": return the tuple origin (url's scheme, url's host,
    // url's port, null).
    if (scheme == "ftp" || scheme == "http" || scheme == "https" || scheme == "ws" ||
        scheme == "wss") {
        // Special URLs other than file always have a host, so the tuple is complete.
        if (!host)
            return Origin{};
        return Origin{Origin::Tuple{scheme, *host, port}};
    }
    // "file": unfortunate as it is, this is left as an exercise to the reader; an opaque origin
    // is the safe choice. Otherwise: return a new opaque origin.
    return Origin{};
}

std::string Origin::serialize() const {
    // https://html.spec.whatwg.org/#ascii-serialisation-of-an-origin
    // 1. If origin is an opaque origin, then return "null".
    if (!tuple)
        return "null";
    // 2-6. scheme "://" host, then ":" port when the port is non-null.
    std::string result = tuple->scheme;
    result += "://";
    result += serialize_host(tuple->host);
    if (tuple->port) {
        result.push_back(':');
        result += std::to_string(*tuple->port);
    }
    return result;
}

bool is_same_origin(const Origin& a, const Origin& b) {
    // https://html.spec.whatwg.org/#same-origin
    if (!a.tuple || !b.tuple)
        return false;
    return *a.tuple == *b.tuple;
}

std::string URL::protocol() const {
    // https://url.spec.whatwg.org/#dom-url-protocol
    return scheme + ":";
}

std::string URL::serialized_host() const {
    // https://url.spec.whatwg.org/#dom-url-host
    // 1-2. If url's host is null, then return the empty string.
    if (!host)
        return {};
    // 3. If url's port is null, return url's host, serialized.
    if (!port)
        return serialize_host(*host);
    // 4. Return url's host, serialized, followed by U+003A (:) and url's port, serialized.
    std::string result = serialize_host(*host);
    result.push_back(':');
    result += std::to_string(*port);
    return result;
}

std::string URL::hostname() const {
    // https://url.spec.whatwg.org/#dom-url-hostname
    if (!host)
        return {};
    return serialize_host(*host);
}

std::string URL::serialized_port() const {
    // https://url.spec.whatwg.org/#dom-url-port
    if (!port)
        return {};
    return std::to_string(*port);
}

std::string URL::search() const {
    // https://url.spec.whatwg.org/#dom-url-search
    if (!query || query->empty())
        return {};
    std::string result = "?";
    result += *query;
    return result;
}

std::string URL::hash() const {
    // https://url.spec.whatwg.org/#dom-url-hash
    if (!fragment || fragment->empty())
        return {};
    std::string result = "#";
    result += *fragment;
    return result;
}

void set_username(URL& url, std::string_view username) {
    // https://url.spec.whatwg.org/#set-the-username
    url.username = utf8_percent_encode(username, PercentEncodeSet::Userinfo);
}

void set_password(URL& url, std::string_view password) {
    // https://url.spec.whatwg.org/#set-the-password
    url.password = utf8_percent_encode(password, PercentEncodeSet::Userinfo);
}

} // namespace url
