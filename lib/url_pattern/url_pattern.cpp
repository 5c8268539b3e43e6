#include "lib/url_pattern/url_pattern.h"

#include "lib/standard_assert/standard_assert.h"
#include "lib/unicode/utf8.h"
#include "lib/url_pattern/canonicalize.h"
#include "lib/url_pattern/component.h"
#include "lib/url_pattern/pattern_parser.h"

#include <array>

namespace url_pattern {

namespace {

using unicode::decode_utf8;
using unicode::encode_utf8;

// The "type" argument of "process a URLPatternInit".
enum class InitType { Pattern, Url };

// https://urlpattern.spec.whatwg.org/#process-a-base-url-string
std::string process_base_url_string(std::string_view input, InitType type) {
    // 1. Assert: input is not null. (A string view is never null.)
    // 2. If type is not "pattern" return input.
    if (type != InitType::Pattern)
        return std::string(input);
    // 3. Return the result of escaping a pattern string given input.
    return encode_utf8(detail::escape_pattern_string(decode_utf8(input)));
}

// https://urlpattern.spec.whatwg.org/#is-an-absolute-pathname
bool is_absolute_pathname(std::string_view input, InitType type) {
    if (input.empty())
        return false;
    if (input[0] == '/')
        return true;
    if (type == InitType::Url)
        return false;
    if (input.size() < 2)
        return false;
    if (input[0] == '\\' && input[1] == '/')
        return true;
    if (input[0] == '{' && input[1] == '/')
        return true;
    return false;
}

std::string_view strip_prefix(std::string_view value, char prefix) {
    if (!value.empty() && value.front() == prefix)
        value.remove_prefix(1);
    return value;
}

// https://urlpattern.spec.whatwg.org/#process-a-urlpatterninit
std::expected<Init, Error> process_init(const Init& init, InitType type, const Init& defaults) {
    // 1.-9. Let result be a new URLPatternInit holding the given component values that are not
    //       null.
    Init result = defaults;
    // 10. Let baseURL be null.
    std::optional<url::URL> base_url;
    // 11. If init["baseURL"] exists:
    if (init.base_url) {
        // 1. Set baseURL to the result of parsing init["baseURL"].
        auto parsed = url::parse(*init.base_url);
        // 2. If baseURL is failure, then throw a TypeError.
        if (!parsed)
            return std::unexpected(
                Error{"invalid base URL \"" + *init.base_url + "\": " + parsed.error().message});
        base_url = std::move(*parsed);
        const url::URL& base = *base_url;
        // 3. If init["protocol"] does not exist, then set result["protocol"] to the result of
        //    processing a base URL string given baseURL's scheme and type.
        if (!init.protocol)
            result.protocol = process_base_url_string(base.scheme, type);
        // 4. If type is not "pattern" and init contains none of "protocol", "hostname", "port"
        //    and "username", then set result["username"] to the result of processing a base URL
        //    string given baseURL's username and type.
        if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port &&
            !init.username)
            result.username = process_base_url_string(base.username, type);
        // 5. If type is not "pattern" and init contains none of "protocol", "hostname", "port",
        //    "username" and "password", then set result["password"] likewise.
        if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port &&
            !init.username && !init.password)
            result.password = process_base_url_string(base.password, type);
        // 6. If init contains neither "protocol" nor "hostname", then set result["hostname"] to
        //    the processed serialization of baseURL's host (the empty string when null).
        if (!init.protocol && !init.hostname) {
            std::string const base_host = base.host ? url::serialize_host(*base.host) : "";
            result.hostname = process_base_url_string(base_host, type);
        }
        // 7. If init contains none of "protocol", "hostname", and "port", then set
        //    result["port"] to baseURL's port, serialized, or the empty string when null.
        if (!init.protocol && !init.hostname && !init.port)
            result.port = base.port ? std::to_string(*base.port) : "";
        // 8. If init contains none of "protocol", "hostname", "port", and "pathname", then set
        //    result["pathname"] to the processed URL path serialization of baseURL.
        if (!init.protocol && !init.hostname && !init.port && !init.pathname)
            result.pathname = process_base_url_string(base.serialize_path(), type);
        // 9. If init contains none of "protocol", "hostname", "port", "pathname", and "search",
        //    then set result["search"] to the processed query of baseURL (empty when null).
        if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search)
            result.search = process_base_url_string(base.query.value_or(""), type);
        // 10. If init contains none of "protocol", "hostname", "port", "pathname", "search", and
        //     "hash", then set result["hash"] to the processed fragment of baseURL.
        if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search &&
            !init.hash)
            result.hash = process_base_url_string(base.fragment.value_or(""), type);
    }
    // 12. If init["protocol"] exists, then set result["protocol"] to the result of process
    //     protocol for init given init["protocol"] and type.
    if (init.protocol) {
        // https://urlpattern.spec.whatwg.org/#process-protocol-for-init
        std::string_view stripped = *init.protocol;
        if (!stripped.empty() && stripped.back() == ':')
            stripped.remove_suffix(1);
        if (type == InitType::Pattern) {
            result.protocol = std::string(stripped);
        } else {
            auto canonical = detail::canonicalize_protocol(stripped);
            if (!canonical)
                return std::unexpected(canonical.error());
            result.protocol = std::move(*canonical);
        }
    }
    // 13.-15. Username, password and hostname:
    // https://urlpattern.spec.whatwg.org/#process-username-for-init
    //         and its siblings return the value unchanged for patterns and canonicalized for URLs.
    auto const process = [&](const std::optional<std::string>& value,
                             std::optional<std::string>& target,
                             auto canonicalize) -> std::expected<void, Error> {
        if (!value)
            return {};
        if (type == InitType::Pattern) {
            target = *value;
            return {};
        }
        auto canonical = canonicalize(*value);
        if (!canonical)
            return std::unexpected(canonical.error());
        target = std::move(*canonical);
        return {};
    };
    if (auto processed = process(init.username, result.username, detail::canonicalize_username);
        !processed)
        return std::unexpected(processed.error());
    if (auto processed = process(init.password, result.password, detail::canonicalize_password);
        !processed)
        return std::unexpected(processed.error());
    if (auto processed = process(init.hostname, result.hostname, detail::canonicalize_hostname);
        !processed)
        return std::unexpected(processed.error());
    // 16. If init["port"] exists, then set result["port"] to the result of process port for init
    //     given init["port"], result["protocol"], and type.
    if (auto processed = process(init.port, result.port,
                                 [&](std::string_view value) {
                                     return detail::canonicalize_port(value, result.protocol);
                                 });
        !processed)
        return std::unexpected(processed.error());
    // 17. If init["pathname"] exists:
    if (init.pathname) {
        // 1. Set result["pathname"] to init["pathname"].
        std::string pathname = *init.pathname;
        // 2. If baseURL is not null, baseURL does not have an opaque path, and the result of
        //    running is an absolute pathname given result["pathname"] and type is false, then:
        if (base_url && !base_url->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
            // 1. Let baseURLPath be the result of running process a base URL string given the
            //    result of URL path serializing baseURL and type.
            std::string const base_url_path =
                process_base_url_string(base_url->serialize_path(), type);
            // 2. Let slash index be the index of the last U+002F (/) code point found in
            //    baseURLPath, or null if there are none.
            std::size_t const slash_index = base_url_path.rfind('/');
            // 3. If slash index is not null: set result["pathname"] to the code point substring
            //    from 0 to slash index + 1 within baseURLPath, followed by result["pathname"].
            if (slash_index != std::string::npos)
                pathname = base_url_path.substr(0, slash_index + 1) + pathname;
        }
        // 3. Set result["pathname"] to the result of process pathname for init given
        //    result["pathname"], result["protocol"], and type.
        // https://urlpattern.spec.whatwg.org/#process-pathname-for-init
        if (type == InitType::Pattern) {
            result.pathname = std::move(pathname);
        } else {
            std::string const protocol = result.protocol.value_or("");
            auto canonical = protocol.empty() || url::is_special_scheme(protocol)
                                 ? detail::canonicalize_pathname(pathname)
                                 : detail::canonicalize_opaque_pathname(pathname);
            if (!canonical)
                return std::unexpected(canonical.error());
            result.pathname = std::move(*canonical);
        }
    }
    // 18. If init["search"] exists then set result["search"] to the result of process search for
    //     init given init["search"] and type.
    if (init.search) {
        std::string_view const stripped = strip_prefix(*init.search, '?');
        if (type == InitType::Pattern) {
            result.search = std::string(stripped);
        } else {
            auto canonical = detail::canonicalize_search(stripped);
            if (!canonical)
                return std::unexpected(canonical.error());
            result.search = std::move(*canonical);
        }
    }
    // 19. If init["hash"] exists then set result["hash"] to the result of process hash for init
    //     given init["hash"] and type.
    if (init.hash) {
        std::string_view const stripped = strip_prefix(*init.hash, '#');
        if (type == InitType::Pattern) {
            result.hash = std::string(stripped);
        } else {
            auto canonical = detail::canonicalize_hash(stripped);
            if (!canonical)
                return std::unexpected(canonical.error());
            result.hash = std::move(*canonical);
        }
    }
    // 20. Return result.
    return result;
}

// https://urlpattern.spec.whatwg.org/#hostname-pattern-is-an-ipv6-address
bool hostname_pattern_is_ipv6_address(std::string_view input) {
    if (input.size() < 2)
        return false;
    if (input[0] == '[')
        return true;
    if (input[0] == '{' && input[1] == '[')
        return true;
    if (input[0] == '\\' && input[1] == '[')
        return true;
    return false;
}

// https://urlpattern.spec.whatwg.org/#create-a-component-match-result
ComponentResult create_component_match_result(const Component& component, std::string input,
                                              const std::vector<std::optional<std::string>>& exec) {
    ComponentResult result;
    result.input = std::move(input);
    for (std::size_t i = 0; i < component.group_names.size(); ++i) {
        std::size_t const number = component.group_numbers[i];
        result.groups.push_back(ComponentResult::Group{
            component.group_names[i], number < exec.size() ? exec[number] : std::nullopt});
    }
    return result;
}

// The component strings that "match" runs the expressions against, with the inputs list.
struct MatchInput {
    std::array<std::string, 8> values;
    std::vector<Input> inputs;
};

} // namespace

const ComponentResult::Group* ComponentResult::group(std::string_view name) const {
    for (const Group& entry : groups) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

// https://urlpattern.spec.whatwg.org/#url-pattern-create
std::expected<UrlPattern, Error> UrlPattern::create(std::string_view input,
                                                    std::optional<std::string_view> base_url,
                                                    IgnoreCase ignore_case) {
    // 2. If input is a scalar value string then:
    // 1. Set init to the result of running parse a constructor string given input.
    auto init = parse_constructor_string(input);
    if (!init)
        return std::unexpected(init.error());
    // 2. If baseURL is null and init["protocol"] does not exist, then throw a TypeError.
    if (!base_url && !init->protocol)
        return std::unexpected(
            Error{"invalid pattern: a relative constructor string needs a base URL"});
    // 3. If baseURL is not null, set init["baseURL"] to baseURL.
    if (base_url)
        init->base_url = std::string(*base_url);
    return create_from_init(*init, ignore_case);
}

std::expected<UrlPattern, Error> UrlPattern::create(const Init& input, IgnoreCase ignore_case) {
    return create_from_init(input, ignore_case);
}

std::expected<UrlPattern, Error> UrlPattern::create(const Init& input,
                                                    std::optional<std::string_view> base_url,
                                                    IgnoreCase ignore_case) {
    // 3. Otherwise: 1. Assert: input is a URLPatternInit (the parameter's type says so). 2. If
    // baseURL is not null, then throw a
    //    TypeError.
    if (base_url)
        return std::unexpected(
            Error{"invalid pattern: a URLPatternInit pattern takes no separate base URL"});
    // 3. Set init to input.
    return create_from_init(input, ignore_case);
}

std::expected<UrlPattern, Error> UrlPattern::create_from_init(const Init& init,
                                                              IgnoreCase ignore_case) {
    // 4. Let processedInit be the result of process a URLPatternInit given init, "pattern", and
    //    null for every component.
    auto processed_init = process_init(init, InitType::Pattern, Init{});
    if (!processed_init)
        return std::unexpected(processed_init.error());
    Init& processed = *processed_init;
    // 5. For each componentName: if processedInit[componentName] does not exist, then set it to
    //    "*".
    auto const or_any = [](const std::optional<std::string>& component) {
        return component.value_or("*");
    };
    std::string const protocol = or_any(processed.protocol);
    std::string const username = or_any(processed.username);
    std::string const password = or_any(processed.password);
    std::string const hostname = or_any(processed.hostname);
    std::string port = or_any(processed.port);
    std::string const pathname = or_any(processed.pathname);
    std::string const search = or_any(processed.search);
    std::string const hash = or_any(processed.hash);
    // 6. If processedInit["protocol"] is a special scheme and processedInit["port"] is a string
    //    which represents its corresponding default port in radix-10 using ASCII digits then set
    //    processedInit["port"] to the empty string.
    if (auto const default_port = url::default_port(protocol);
        default_port && port == std::to_string(*default_port))
        port = "";

    // 7. Let urlPattern be a new URL pattern.
    UrlPattern url_pattern;
    auto const compile = [](const std::string& input, const detail::EncodingCallback& callback,
                            const detail::Options& options,
                            Component& target) -> std::expected<void, Error> {
        auto component = detail::compile_component(input, callback, options);
        if (!component)
            return std::unexpected(component.error());
        target = std::move(*component);
        return {};
    };
    // 8. Set urlPattern's protocol component to the result of compiling a component given
    //    processedInit["protocol"], canonicalize a protocol, and default options.
    if (auto compiled = compile(protocol, detail::canonicalize_protocol, detail::default_options(),
                                url_pattern.m_protocol);
        !compiled)
        return std::unexpected(compiled.error());
    // 9. Username, with canonicalize a username and default options.
    if (auto compiled = compile(username, detail::canonicalize_username, detail::default_options(),
                                url_pattern.m_username);
        !compiled)
        return std::unexpected(compiled.error());
    // 10. Password, with canonicalize a password and default options.
    if (auto compiled = compile(password, detail::canonicalize_password, detail::default_options(),
                                url_pattern.m_password);
        !compiled)
        return std::unexpected(compiled.error());
    // 11.-12. Hostname, with canonicalize an IPv6 hostname when the hostname pattern is an IPv6
    //         address and canonicalize a hostname otherwise, and hostname options.
    detail::EncodingCallback const hostname_callback =
        hostname_pattern_is_ipv6_address(hostname)
            ? detail::EncodingCallback(detail::canonicalize_ipv6_hostname)
            : detail::EncodingCallback(detail::canonicalize_hostname);
    if (auto compiled = compile(hostname, hostname_callback, detail::hostname_options(),
                                url_pattern.m_hostname);
        !compiled)
        return std::unexpected(compiled.error());
    // 13. Port, with canonicalize a port and default options.
    detail::EncodingCallback const port_callback = [](std::string_view value) {
        return detail::canonicalize_port(value, std::nullopt);
    };
    if (auto compiled = compile(port, port_callback, detail::default_options(), url_pattern.m_port);
        !compiled)
        return std::unexpected(compiled.error());
    // 14. Let compileOptions be a copy of the default options with the ignore case property set
    //     to options["ignoreCase"].
    detail::Options compile_options = detail::default_options();
    compile_options.ignore_case = ignore_case;
    // 15. If the result of running protocol component matches a special scheme given urlPattern's
    //     protocol component is true, then compile the pathname with canonicalize a pathname and
    //     the pathname options (with ignore case).
    if (detail::protocol_component_matches_special_scheme(url_pattern.m_protocol)) {
        detail::Options path_compile_options = detail::pathname_options();
        path_compile_options.ignore_case = ignore_case;
        if (auto compiled = compile(pathname, detail::canonicalize_pathname, path_compile_options,
                                    url_pattern.m_pathname);
            !compiled)
            return std::unexpected(compiled.error());
    } else {
        // 16. Otherwise compile it with canonicalize an opaque pathname and compileOptions.
        if (auto compiled = compile(pathname, detail::canonicalize_opaque_pathname, compile_options,
                                    url_pattern.m_pathname);
            !compiled)
            return std::unexpected(compiled.error());
    }
    // 17. Search, with canonicalize a search and compileOptions.
    if (auto compiled =
            compile(search, detail::canonicalize_search, compile_options, url_pattern.m_search);
        !compiled)
        return std::unexpected(compiled.error());
    // 18. Hash, with canonicalize a hash and compileOptions.
    if (auto compiled =
            compile(hash, detail::canonicalize_hash, compile_options, url_pattern.m_hash);
        !compiled)
        return std::unexpected(compiled.error());
    // 19. Return urlPattern.
    return url_pattern;
}

namespace {

// https://urlpattern.spec.whatwg.org/#url-pattern-match, steps 12.4 to 12.11: the component
// strings of a URL record.
std::array<std::string, 8> component_values(const url::URL& url) {
    return {url.scheme,
            url.username,
            url.password,
            url.host ? url::serialize_host(*url.host) : "",
            url.port ? std::to_string(*url.port) : "",
            url.serialize_path(),
            url.query.value_or(""),
            url.fragment.value_or("")};
}

// https://urlpattern.spec.whatwg.org/#url-pattern-match, steps 1 to 12: the component strings the
// pattern is matched against, or null when the input is no URL (which the standard turns into a
// null result).
std::expected<std::optional<MatchInput>, Error>
prepare_match_input(const Input& input, std::optional<std::string_view> base_url_string) {
    // 1.-8. Let protocol, username, password, hostname, port, pathname, search and hash be the
    //       empty string.
    MatchInput prepared;
    auto& [protocol, username, password, hostname, port, pathname, search, hash] = prepared.values;
    // 9. Let inputs be an empty list.
    // 10. Append input to inputs.
    prepared.inputs.push_back(input);
    if (const Init* init = std::get_if<Init>(&input)) {
        // 11. If input is a URLPatternInit then:
        // 1. If baseURLString was given, throw a TypeError.
        if (base_url_string)
            return std::unexpected(
                Error{"invalid input: a URLPatternInit input takes no separate base URL"});
        // 2. Let applyResult be the result of process a URLPatternInit given input, "url", and
        //    the empty string for every component. If this throws an exception, catch it, and
        //    return null.
        Init const empty{"", "", "", "", "", "", "", "", std::nullopt};
        auto apply_result = process_init(*init, InitType::Url, empty);
        if (!apply_result)
            return std::optional<MatchInput>();
        // 3.-10. Set each component to applyResult's.
        protocol = apply_result->protocol.value_or("");
        username = apply_result->username.value_or("");
        password = apply_result->password.value_or("");
        hostname = apply_result->hostname.value_or("");
        port = apply_result->port.value_or("");
        pathname = apply_result->pathname.value_or("");
        search = apply_result->search.value_or("");
        hash = apply_result->hash.value_or("");
        return std::optional<MatchInput>(std::move(prepared));
    }
    // 12. Otherwise:
    // 1. Let url be input.
    std::optional<url::URL> parsed_url;
    const url::URL* url_record = std::get_if<url::URL>(&input);
    // 2. If input is a USVString:
    if (const std::string* url_string = std::get_if<std::string>(&input)) {
        // 1. Let baseURL be null.
        std::optional<url::URL> base_url;
        // 2. If baseURLString was given, then:
        if (base_url_string) {
            // 1. Set baseURL to the result of parsing baseURLString.
            auto parsed_base = url::parse(*base_url_string);
            // 2. If baseURL is failure, return null.
            if (!parsed_base)
                return std::optional<MatchInput>();
            base_url = std::move(*parsed_base);
            // 3. Append baseURLString to inputs.
            prepared.inputs.emplace_back(std::string(*base_url_string));
        }
        // 3. Set url to the result of parsing input given baseURL.
        auto parsed = url::parse(*url_string, base_url ? &*base_url : nullptr);
        // 4. If url is failure, return null.
        if (!parsed)
            return std::optional<MatchInput>();
        parsed_url = std::move(*parsed);
        url_record = &*parsed_url;
    }
    // 3. Assert: url is a URL.
    STANDARD_ASSERT(url_record != nullptr);
    // 4.-11. Take each component from the URL record.
    prepared.values = component_values(*url_record);
    return std::optional<MatchInput>(std::move(prepared));
}

} // namespace

std::array<const Component*, 8> UrlPattern::components() const {
    return {&m_protocol, &m_username, &m_password, &m_hostname,
            &m_port,     &m_pathname, &m_search,   &m_hash};
}

// https://urlpattern.spec.whatwg.org/#url-pattern-match
std::expected<std::optional<Result>, Error>
UrlPattern::match(const Input& input, std::optional<std::string_view> base_url_string) const {
    // 1.-12. The component strings of the input.
    auto prepared = prepare_match_input(input, base_url_string);
    if (!prepared)
        return std::unexpected(prepared.error());
    std::optional<MatchInput>& maybe_values = *prepared;
    if (!maybe_values)
        return std::optional<Result>();
    MatchInput& values = *maybe_values;
    // 13.-21. Run each component's regular expression; if any gives null, return null.
    auto const all_components = components();
    std::array<std::vector<std::optional<std::string>>, 8> exec_results;
    for (std::size_t i = 0; i < all_components.size(); ++i) {
        auto exec_result = detail::execute(*all_components[i], values.values[i]);
        if (!exec_result)
            return std::optional<Result>();
        exec_results[i] = std::move(*exec_result);
    }
    // 22. Let result be a new URLPatternResult.
    Result result;
    // 23. Set result["inputs"] to inputs.
    result.inputs = std::move(values.inputs);
    // 24.-31. Set each component's result to the result of creating a component match result.
    std::array<ComponentResult*, 8> const targets = {
        &result.protocol, &result.username, &result.password, &result.hostname,
        &result.port,     &result.pathname, &result.search,   &result.hash};
    for (std::size_t i = 0; i < all_components.size(); ++i)
        *targets[i] = create_component_match_result(*all_components[i], std::move(values.values[i]),
                                                    exec_results[i]);
    // 32. Return result.
    return std::optional<Result>(std::move(result));
}

// test() needs no captures, so it asks each expression only whether it matches, and it skips
// the copies of the inputs that exec() returns.
bool UrlPattern::matches_values(const std::array<std::string, 8>& values) const {
    auto const all_components = components();
    for (std::size_t i = 0; i < all_components.size(); ++i) {
        if (!detail::matches(*all_components[i], values[i]))
            return false;
    }
    return true;
}

bool UrlPattern::test(std::string_view url, std::optional<std::string_view> base_url) const {
    std::optional<url::URL> base;
    if (base_url) {
        auto parsed_base = url::parse(*base_url);
        if (!parsed_base)
            return false;
        base = std::move(*parsed_base);
    }
    auto const parsed = url::parse(url, base ? &*base : nullptr);
    return parsed && matches_values(component_values(*parsed));
}

bool UrlPattern::test(const Init& input) const {
    auto prepared = prepare_match_input(Input(input), std::nullopt);
    if (!prepared)
        return false;
    const std::optional<MatchInput>& values = *prepared;
    return values && matches_values(values->values);
}

bool UrlPattern::test(const url::URL& url) const {
    return matches_values(component_values(url));
}

std::optional<Result> UrlPattern::exec(std::string_view url,
                                       std::optional<std::string_view> base_url) const {
    auto result = match(Input(std::string(url)), base_url);
    return result ? std::move(*result) : std::nullopt;
}

std::optional<Result> UrlPattern::exec(const Init& input) const {
    auto result = match(Input(input));
    return result ? std::move(*result) : std::nullopt;
}

std::optional<Result> UrlPattern::exec(const url::URL& url) const {
    auto result = match(Input(url));
    return result ? std::move(*result) : std::nullopt;
}

// https://urlpattern.spec.whatwg.org/#url-pattern-has-regexp-groups
bool UrlPattern::has_regexp_groups() const {
    return m_protocol.has_regexp_groups || m_username.has_regexp_groups ||
           m_password.has_regexp_groups || m_hostname.has_regexp_groups ||
           m_port.has_regexp_groups || m_pathname.has_regexp_groups || m_search.has_regexp_groups ||
           m_hash.has_regexp_groups;
}

} // namespace url_pattern
