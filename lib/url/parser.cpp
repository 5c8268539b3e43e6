// The basic URL parser of the WHATWG URL Standard: https://url.spec.whatwg.org/#url-parsing

#include "lib/standard_assert/standard_assert.h"
#include "lib/unicode/ascii.h"
#include "lib/unicode/utf8.h"
#include "lib/url/unicode.h"
#include "lib/url/url.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ranges>
#include <utility>

namespace url {

namespace {

using unicode::append_utf8;

constexpr char32_t eof_code_point = 0xFFFFFFFF;

// https://url.spec.whatwg.org/#windows-drive-letter
bool is_windows_drive_letter(std::string_view buffer) {
    return buffer.size() == 2 && unicode::is_ascii_alpha(static_cast<unsigned char>(buffer[0])) &&
           (buffer[1] == ':' || buffer[1] == '|');
}

// https://url.spec.whatwg.org/#normalized-windows-drive-letter
bool is_normalized_windows_drive_letter(std::string_view buffer) {
    return is_windows_drive_letter(buffer) && buffer[1] == ':';
}

// https://url.spec.whatwg.org/#start-with-a-windows-drive-letter
bool starts_with_windows_drive_letter(std::u32string_view input) {
    // 1. Its length is greater than or equal to 2.
    // 2. Its first two code points are a Windows drive letter.
    if (input.size() < 2 || !unicode::is_ascii_alpha(input[0]) ||
        (input[1] != U':' && input[1] != U'|'))
        return false;
    // 3. Its length is 2.
    // 4. Its third code point is U+002F (/), U+005C (\), U+003F (?), or U+0023 (#).
    return input.size() == 2 || input[2] == U'/' || input[2] == U'\\' || input[2] == U'?' ||
           input[2] == U'#';
}

// https://url.spec.whatwg.org/#single-dot-path-segment
bool is_single_dot_segment(std::string_view buffer) {
    return buffer == "." || unicode::ascii_case_insensitive_equal(buffer, "%2e");
}

// https://url.spec.whatwg.org/#double-dot-path-segment
bool is_double_dot_segment(std::string_view buffer) {
    return buffer == ".." || unicode::ascii_case_insensitive_equal(buffer, ".%2e") ||
           unicode::ascii_case_insensitive_equal(buffer, "%2e.") ||
           unicode::ascii_case_insensitive_equal(buffer, "%2e%2e");
}

std::vector<std::string>& path_segments(URL& url) {
    return std::get<std::vector<std::string>>(url.path);
}

// https://url.spec.whatwg.org/#shorten-a-urls-path
void shorten_path(URL& url) {
    // 1. Assert: url does not have an opaque path.
    STANDARD_ASSERT(!url.has_opaque_path());
    auto& path = path_segments(url);
    // 3. If url's scheme is "file", path's size is 1, and path[0] is a normalized Windows drive
    // letter, then return.
    if (url.scheme == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0]))
        return;
    // 4. Remove path's last item, if any.
    if (!path.empty())
        path.pop_back();
}

std::unexpected<ParseError> failure(const char* message) {
    return std::unexpected(ParseError{message});
}

// The state machine of https://url.spec.whatwg.org/#concept-basic-url-parser. One instance runs
// one parse; its members are the variables the standard's algorithm declares.
class BasicParser {
public:
    BasicParser(std::u32string input, const URL* base, URL& url,
                std::optional<State> state_override)
        : m_input(std::move(input)), m_base(base), m_url(url), m_state_override(state_override),
          m_state(state_override.value_or(State::SchemeStart)), m_special(url.is_special()) {}

    std::expected<void, ParseError> run();

private:
    // The outcome of one state's step: go on with the next code point, stop with success (the
    // standard's "return"), or stop with failure.
    enum class Step { Continue, Return };
    using StepResult = std::expected<Step, ParseError>;

    char32_t c() const { return code_point_at(m_pointer); }
    char32_t code_point_at(std::ptrdiff_t index) const {
        if (index < 0 || static_cast<std::size_t>(index) >= m_input.size())
            return eof_code_point;
        return m_input[static_cast<std::size_t>(index)];
    }
    // https://url.spec.whatwg.org/#remaining
    std::u32string_view remaining() const {
        auto start = static_cast<std::size_t>(m_pointer + 1);
        if (start >= m_input.size())
            return {};
        return std::u32string_view(m_input).substr(start);
    }
    bool remaining_starts_with(char32_t code_point) const {
        auto rest = remaining();
        return !rest.empty() && rest.front() == code_point;
    }
    bool is_special_backslash() const { return m_special && c() == U'\\'; }
    // The code points that end an authority, host or port: EOF, "/", "?", "#", and "\" in a
    // special URL.
    bool at_authority_end() const {
        char32_t code_point = c();
        return code_point == eof_code_point || code_point == U'/' || code_point == U'?' ||
               code_point == U'#' || is_special_backslash();
    }
    void set_scheme(std::string scheme) {
        m_url.scheme = std::move(scheme);
        m_special = m_url.is_special();
    }
    void append_path_segment(std::string segment) {
        path_segments(m_url).push_back(std::move(segment));
    }

    StepResult scheme_start_state();
    StepResult scheme_state();
    StepResult no_scheme_state();
    StepResult special_relative_or_authority_state();
    StepResult path_or_authority_state();
    StepResult relative_state();
    StepResult relative_slash_state();
    StepResult special_authority_slashes_state();
    StepResult special_authority_ignore_slashes_state();
    StepResult authority_state();
    StepResult host_state();
    StepResult port_state();
    StepResult file_state();
    StepResult file_slash_state();
    StepResult file_host_state();
    StepResult path_start_state();
    StepResult path_state();
    StepResult opaque_path_state();
    StepResult query_state();
    StepResult fragment_state();

    std::u32string m_input;
    const URL* m_base;
    URL& m_url;
    std::optional<State> m_state_override;
    State m_state;
    // Whether url is special, kept up to date by set_scheme: the parser asks for every code point.
    bool m_special;
    // The buffer holds UTF-8. Every state that fills it appends whole code points, so it is
    // always valid UTF-8.
    std::string m_buffer;
    bool m_at_sign_seen = false;
    bool m_inside_brackets = false;
    bool m_password_token_seen = false;
    std::ptrdiff_t m_pointer = 0;
};

std::expected<void, ParseError> BasicParser::run() {
    // 10. Keep running the following state machine by switching on state. If after a run
    // pointer points to the EOF code point, go to the next step. Otherwise, increase pointer by
    // 1 and continue with the state machine.
    while (true) {
        StepResult result;
        switch (m_state) {
        case State::SchemeStart:
            result = scheme_start_state();
            break;
        case State::Scheme:
            result = scheme_state();
            break;
        case State::NoScheme:
            result = no_scheme_state();
            break;
        case State::SpecialRelativeOrAuthority:
            result = special_relative_or_authority_state();
            break;
        case State::PathOrAuthority:
            result = path_or_authority_state();
            break;
        case State::Relative:
            result = relative_state();
            break;
        case State::RelativeSlash:
            result = relative_slash_state();
            break;
        case State::SpecialAuthoritySlashes:
            result = special_authority_slashes_state();
            break;
        case State::SpecialAuthorityIgnoreSlashes:
            result = special_authority_ignore_slashes_state();
            break;
        case State::Authority:
            result = authority_state();
            break;
        case State::Host:
        case State::Hostname:
            result = host_state();
            break;
        case State::Port:
            result = port_state();
            break;
        case State::File:
            result = file_state();
            break;
        case State::FileSlash:
            result = file_slash_state();
            break;
        case State::FileHost:
            result = file_host_state();
            break;
        case State::PathStart:
            result = path_start_state();
            break;
        case State::Path:
            result = path_state();
            break;
        case State::OpaquePath:
            result = opaque_path_state();
            break;
        case State::Query:
            result = query_state();
            break;
        case State::Fragment:
            result = fragment_state();
            break;
        }
        if (!result)
            return std::unexpected(std::move(result.error()));
        if (*result == Step::Return)
            return {};
        // A pointer that was just decreased to before the start does not point to EOF.
        if (m_pointer >= static_cast<std::ptrdiff_t>(m_input.size()))
            return {};
        ++m_pointer;
    }
}

// https://url.spec.whatwg.org/#scheme-start-state
BasicParser::StepResult BasicParser::scheme_start_state() {
    // 1. If c is an ASCII alpha, append c, lowercased, to buffer, and set state to scheme state.
    if (unicode::is_ascii_alpha(c())) {
        m_buffer.push_back(unicode::ascii_lowercase(static_cast<char>(c())));
        m_state = State::Scheme;
    }
    // 2. Otherwise, if state override is not given, set state to no scheme state and decrease
    // pointer by 1.
    else if (!m_state_override) {
        m_state = State::NoScheme;
        --m_pointer;
    }
    // 3. Otherwise, return failure.
    else {
        return failure("invalid-scheme: a scheme must start with an ASCII letter");
    }
    return Step::Continue;
}

// https://url.spec.whatwg.org/#scheme-state
BasicParser::StepResult BasicParser::scheme_state() {
    // 1. If c is an ASCII alphanumeric, U+002B (+), U+002D (-), or U+002E (.), append c,
    // lowercased, to buffer.
    if (unicode::is_ascii_alphanumeric(c()) || c() == U'+' || c() == U'-' || c() == U'.') {
        m_buffer.push_back(unicode::ascii_lowercase(static_cast<char>(c())));
        return Step::Continue;
    }
    // 2. Otherwise, if c is U+003A (:), then:
    if (c() == U':') {
        // 2.1. If state override is given, then:
        if (m_state_override) {
            // 2.1.1. If url's scheme is a special scheme and buffer is not a special scheme, then
            // return.
            if (m_special && !is_special_scheme(m_buffer))
                return Step::Return;
            // 2.1.2. If url's scheme is not a special scheme and buffer is a special scheme, then
            // return.
            if (!m_special && is_special_scheme(m_buffer))
                return Step::Return;
            // 2.1.3. If url includes credentials or has a non-null port, and buffer is "file",
            // then return.
            if ((m_url.includes_credentials() || m_url.port) && m_buffer == "file")
                return Step::Return;
            // 2.1.4. If url's scheme is "file" and its host is an empty host, then return.
            if (m_url.scheme == "file" && m_url.host &&
                std::holds_alternative<EmptyHost>(*m_url.host))
                return Step::Return;
        }
        // 2.2. Set url's scheme to buffer.
        set_scheme(m_buffer);
        // 2.3. If state override is given, then: if url's port is url's scheme's default port,
        // then set url's port to null; then return.
        if (m_state_override) {
            if (m_url.port && m_url.port == default_port(m_url.scheme))
                m_url.port.reset();
            return Step::Return;
        }
        // 2.4. Set buffer to the empty string.
        m_buffer.clear();
        // 2.5. If url's scheme is "file", set state to file state.
        if (m_url.scheme == "file") {
            m_state = State::File;
        }
        // 2.6. Otherwise, if url is special, base is non-null, and base's scheme is url's
        // scheme: set state to special relative or authority state.
        else if (m_special && m_base && m_base->scheme == m_url.scheme) {
            m_state = State::SpecialRelativeOrAuthority;
        }
        // 2.7. Otherwise, if url is special, set state to special authority slashes state.
        else if (m_special) {
            m_state = State::SpecialAuthoritySlashes;
        }
        // 2.8. Otherwise, if remaining starts with an U+002F (/), set state to path or authority
        // state and increase pointer by 1.
        else if (remaining_starts_with(U'/')) {
            m_state = State::PathOrAuthority;
            ++m_pointer;
        }
        // 2.9. Otherwise, set url's path to the empty string and set state to opaque path state.
        else {
            m_url.path = std::string();
            m_state = State::OpaquePath;
        }
        return Step::Continue;
    }
    // 3. Otherwise, if state override is not given, set buffer to the empty string, state to no
    // scheme state, and start over (from the first code point in input).
    if (!m_state_override) {
        m_buffer.clear();
        m_state = State::NoScheme;
        m_pointer = -1;
        return Step::Continue;
    }
    // 4. Otherwise, return failure.
    return failure("invalid-scheme: a scheme contains a code point other than an ASCII letter, "
                   "digit, \"+\", \"-\" or \".\"");
}

// https://url.spec.whatwg.org/#no-scheme-state
BasicParser::StepResult BasicParser::no_scheme_state() {
    // 1. If base is null, or base has an opaque path and c is not U+0023 (#),
    // missing-scheme-non-relative-URL validation error, return failure.
    if (!m_base || (m_base->has_opaque_path() && c() != U'#'))
        return failure("missing-scheme-non-relative-URL: the input has no scheme and no base URL "
                       "it could be relative to");
    // 2. Otherwise, if base has an opaque path and c is U+0023 (#), set url's scheme to base's
    // scheme, url's path to base's path, url's query to base's query, url's fragment to the
    // empty string, and set state to fragment state.
    if (m_base->has_opaque_path()) {
        set_scheme(m_base->scheme);
        m_url.path = m_base->path;
        m_url.query = m_base->query;
        m_url.fragment = std::string();
        m_state = State::Fragment;
    }
    // 3. Otherwise, if base's scheme is not "file", set state to relative state and decrease
    // pointer by 1.
    else if (m_base->scheme != "file") {
        m_state = State::Relative;
        --m_pointer;
    }
    // 4. Otherwise, set state to file state and decrease pointer by 1.
    else {
        m_state = State::File;
        --m_pointer;
    }
    return Step::Continue;
}

// https://url.spec.whatwg.org/#special-relative-or-authority-state
BasicParser::StepResult BasicParser::special_relative_or_authority_state() {
    // 1. If c is U+002F (/) and remaining starts with U+002F (/), then set state to special
    // authority ignore slashes state and increase pointer by 1.
    if (c() == U'/' && remaining_starts_with(U'/')) {
        m_state = State::SpecialAuthorityIgnoreSlashes;
        ++m_pointer;
    }
    // 2. Otherwise, special-scheme-missing-following-solidus validation error, set state to
    // relative state and decrease pointer by 1.
    else {
        m_state = State::Relative;
        --m_pointer;
    }
    return Step::Continue;
}

// https://url.spec.whatwg.org/#path-or-authority-state
BasicParser::StepResult BasicParser::path_or_authority_state() {
    // 1. If c is U+002F (/), then set state to authority state.
    if (c() == U'/') {
        m_state = State::Authority;
    }
    // 2. Otherwise, set state to path state, and decrease pointer by 1.
    else {
        m_state = State::Path;
        --m_pointer;
    }
    return Step::Continue;
}

// https://url.spec.whatwg.org/#relative-state
BasicParser::StepResult BasicParser::relative_state() {
    // 1. Assert: base's scheme is not "file".
    STANDARD_ASSERT(m_base->scheme != "file");
    // 2. Set url's scheme to base's scheme.
    set_scheme(m_base->scheme);
    // 3. If c is U+002F (/), then set state to relative slash state.
    // 4. Otherwise, if url is special and c is U+005C (\), invalid-reverse-solidus validation
    // error, set state to relative slash state.
    if (c() == U'/' || is_special_backslash()) {
        m_state = State::RelativeSlash;
    }
    // 5. Otherwise:
    else {
        // 5.1. Set url's username to base's username, url's password to base's password, url's
        // host to base's host, url's port to base's port, url's path to a clone of base's path,
        // and url's query to base's query.
        m_url.username = m_base->username;
        m_url.password = m_base->password;
        m_url.host = m_base->host;
        m_url.port = m_base->port;
        m_url.path = m_base->path;
        m_url.query = m_base->query;
        // 5.2. If c is U+003F (?), then set url's query to the empty string, and state to query
        // state.
        if (c() == U'?') {
            m_url.query = std::string();
            m_state = State::Query;
        }
        // 5.3. Otherwise, if c is U+0023 (#), set url's fragment to the empty string and state
        // to fragment state.
        else if (c() == U'#') {
            m_url.fragment = std::string();
            m_state = State::Fragment;
        }
        // 5.4. Otherwise, if c is not the EOF code point: set url's query to null, shorten
        // url's path, set state to path state and decrease pointer by 1.
        else if (c() != eof_code_point) {
            m_url.query.reset();
            shorten_path(m_url);
            m_state = State::Path;
            --m_pointer;
        }
    }
    return Step::Continue;
}

// https://url.spec.whatwg.org/#relative-slash-state
BasicParser::StepResult BasicParser::relative_slash_state() {
    // 1. If url is special and c is U+002F (/) or U+005C (\), then set state to special authority
    // ignore slashes state.
    if (m_special && (c() == U'/' || c() == U'\\')) {
        m_state = State::SpecialAuthorityIgnoreSlashes;
    }
    // 2. Otherwise, if c is U+002F (/), then set state to authority state.
    else if (c() == U'/') {
        m_state = State::Authority;
    }
    // 3. Otherwise, set url's username to base's username, url's password to base's password,
    // url's host to base's host, url's port to base's port, state to path state, and then,
    // decrease pointer by 1.
    else {
        m_url.username = m_base->username;
        m_url.password = m_base->password;
        m_url.host = m_base->host;
        m_url.port = m_base->port;
        m_state = State::Path;
        --m_pointer;
    }
    return Step::Continue;
}

// https://url.spec.whatwg.org/#special-authority-slashes-state
BasicParser::StepResult BasicParser::special_authority_slashes_state() {
    // 1. If c is U+002F (/) and remaining starts with U+002F (/), then set state to special
    // authority ignore slashes state and increase pointer by 1.
    if (c() == U'/' && remaining_starts_with(U'/')) {
        m_state = State::SpecialAuthorityIgnoreSlashes;
        ++m_pointer;
    }
    // 2. Otherwise, special-scheme-missing-following-solidus validation error, set state to
    // special authority ignore slashes state and decrease pointer by 1.
    else {
        m_state = State::SpecialAuthorityIgnoreSlashes;
        --m_pointer;
    }
    return Step::Continue;
}

// https://url.spec.whatwg.org/#special-authority-ignore-slashes-state
BasicParser::StepResult BasicParser::special_authority_ignore_slashes_state() {
    // 1. If c is neither U+002F (/) nor U+005C (\), then set state to authority state and
    // decrease pointer by 1.
    // 2. Otherwise, special-scheme-missing-following-solidus validation error.
    if (c() != U'/' && c() != U'\\') {
        m_state = State::Authority;
        --m_pointer;
    }
    return Step::Continue;
}

// https://url.spec.whatwg.org/#authority-state
BasicParser::StepResult BasicParser::authority_state() {
    // 1. If c is U+0040 (@), then:
    if (c() == U'@') {
        // 1.1. Invalid-credentials validation error.
        // 1.2. If atSignSeen is true, then prepend "%40" to buffer.
        if (m_at_sign_seen)
            m_buffer.insert(0, "%40");
        // 1.3. Set atSignSeen to true.
        m_at_sign_seen = true;
        // 1.4. For each codePoint in buffer:
        for (char32_t code_point : unicode::decode_utf8(m_buffer)) {
            // 1.4.1. If codePoint is U+003A (:) and passwordTokenSeen is false, then set
            // passwordTokenSeen to true and continue.
            if (code_point == U':' && !m_password_token_seen) {
                m_password_token_seen = true;
                continue;
            }
            // 1.4.2. Let encodedCodePoints be the result of running UTF-8 percent-encode
            // codePoint using the userinfo percent-encode set.
            std::string encoded;
            detail::append_percent_encoded_code_point(encoded, code_point,
                                                      PercentEncodeSet::Userinfo);
            // 1.4.3. If passwordTokenSeen is true, then append encodedCodePoints to url's
            // password. 1.4.4. Otherwise, append encodedCodePoints to url's username.
            if (m_password_token_seen)
                m_url.password += encoded;
            else
                m_url.username += encoded;
        }
        // 1.5. Set buffer to the empty string.
        m_buffer.clear();
        return Step::Continue;
    }
    // 2. Otherwise, if one of the following is true: c is the EOF code point, U+002F (/),
    // U+003F (?), or U+0023 (#); url is special and c is U+005C (\); then:
    if (at_authority_end()) {
        // 2.1. If atSignSeen is true and buffer is the empty string, host-missing validation
        // error, return failure.
        if (m_at_sign_seen && m_buffer.empty())
            return failure("host-missing: the URL has credentials but no host");
        // 2.2. Decrease pointer by buffer's code point length + 1, set buffer to the empty
        // string, and set state to host state. The buffer is valid UTF-8, so its code points are
        // its bytes that are not continuation bytes.
        auto code_point_length = std::count_if(m_buffer.begin(), m_buffer.end(), [](char byte) {
            return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
        });
        m_pointer -= code_point_length + 1;
        m_buffer.clear();
        m_state = State::Host;
        return Step::Continue;
    }
    // 3. Otherwise, append c to buffer.
    append_utf8(m_buffer, c());
    return Step::Continue;
}

// https://url.spec.whatwg.org/#host-state (also the hostname state)
BasicParser::StepResult BasicParser::host_state() {
    // 1. If state override is given and url's scheme is "file", then decrease pointer by 1 and
    // set state to file host state.
    if (m_state_override && m_url.scheme == "file") {
        --m_pointer;
        m_state = State::FileHost;
        return Step::Continue;
    }
    // 2. Otherwise, if c is U+003A (:) and insideBrackets is false, then:
    if (c() == U':' && !m_inside_brackets) {
        // 2.1. If buffer is the empty string, host-missing validation error, return failure.
        if (m_buffer.empty())
            return failure("host-missing: the URL has a port but no host");
        // 2.2. If state override is given and state override is hostname state, then return
        // failure.
        if (m_state_override == State::Hostname)
            return failure("invalid-hostname: a hostname cannot contain a port");
        // 2.3. Let host be the result of host parsing buffer with url is not special.
        auto host = parse_host(m_buffer, m_special ? IsOpaque::No : IsOpaque::Yes);
        // 2.4. If host is failure, then return failure.
        if (!host)
            return std::unexpected(std::move(host.error()));
        // 2.5. Set url's host to host, buffer to the empty string, and state to port state.
        m_url.host = std::move(*host);
        m_buffer.clear();
        m_state = State::Port;
        return Step::Continue;
    }
    // 3. Otherwise, if one of the following is true: c is the EOF code point, U+002F (/),
    // U+003F (?), or U+0023 (#); url is special and c is U+005C (\); then decrease pointer by
    // 1, and then:
    if (at_authority_end()) {
        --m_pointer;
        // 3.1. If url is special and buffer is the empty string, host-missing validation error,
        // return failure.
        if (m_special && m_buffer.empty())
            return failure("host-missing: a special URL needs a host");
        // 3.2. Otherwise, if state override is given, buffer is the empty string, and either url
        // includes credentials or url's port is non-null, return failure.
        if (m_state_override && m_buffer.empty() && (m_url.includes_credentials() || m_url.port))
            return failure("host-missing: a URL with credentials or a port needs a host");
        // 3.3. Let host be the result of host parsing buffer with url is not special.
        // 3.4. If host is failure, then return failure.
        Host host = EmptyHost{};
        if (!m_buffer.empty() || m_special) {
            auto parsed = parse_host(m_buffer, m_special ? IsOpaque::No : IsOpaque::Yes);
            if (!parsed)
                return std::unexpected(std::move(parsed.error()));
            host = std::move(*parsed);
        }
        // 3.5. Set url's host to host, buffer to the empty string, and state to path start
        // state.
        m_url.host = std::move(host);
        m_buffer.clear();
        m_state = State::PathStart;
        // 3.6. If state override is given, then return.
        if (m_state_override)
            return Step::Return;
        return Step::Continue;
    }
    // 4. Otherwise: if c is U+005B ([), set insideBrackets to true; if c is U+005D (]), set
    // insideBrackets to false; append c to buffer.
    if (c() == U'[')
        m_inside_brackets = true;
    if (c() == U']')
        m_inside_brackets = false;
    append_utf8(m_buffer, c());
    return Step::Continue;
}

// https://url.spec.whatwg.org/#port-state
BasicParser::StepResult BasicParser::port_state() {
    // 1. If c is an ASCII digit, append c to buffer.
    if (unicode::is_ascii_digit(c())) {
        m_buffer.push_back(static_cast<char>(c()));
        return Step::Continue;
    }
    // 2. Otherwise, if one of the following is true: c is the EOF code point, U+002F (/),
    // U+003F (?), or U+0023 (#); url is special and c is U+005C (\); or state override is given;
    // then:
    if (at_authority_end() || m_state_override) {
        // 2.1. If buffer is not the empty string, then:
        if (!m_buffer.empty()) {
            // 2.1.1. Let port be the mathematical integer value that is represented by buffer in
            // radix-10 using ASCII digits for digits with values 0 through 9.
            // 2.1.2. If port is greater than 2^16 − 1, port-out-of-range validation error,
            // return failure. The value stops growing once it is out of range.
            std::uint32_t port = 0;
            for (char digit : m_buffer) {
                port = port * 10 + static_cast<std::uint32_t>(digit - '0');
                if (port > 0xFFFF)
                    return failure("port-out-of-range: the port is greater than 65535");
            }
            // 2.1.3. Set url's port to null, if port is url's scheme's default port; otherwise
            // to port.
            if (default_port(m_url.scheme) == port)
                m_url.port.reset();
            else
                m_url.port = static_cast<std::uint16_t>(port);
            // 2.1.4. Set buffer to the empty string.
            m_buffer.clear();
            // 2.1.5. If state override is given, then return.
            if (m_state_override)
                return Step::Return;
        }
        // 2.2. If state override is given, then return failure.
        if (m_state_override)
            return failure("port-invalid: the port is not a number");
        // 2.3. Set state to path start state and decrease pointer by 1.
        m_state = State::PathStart;
        --m_pointer;
        return Step::Continue;
    }
    // 3. Otherwise, port-invalid validation error, return failure.
    return failure("port-invalid: the port contains a code point that is not an ASCII digit");
}

// https://url.spec.whatwg.org/#file-state
BasicParser::StepResult BasicParser::file_state() {
    // 1. Set url's scheme to "file".
    set_scheme("file");
    // 2. Set url's host to the empty string.
    m_url.host = EmptyHost{};
    // 3. If c is U+002F (/) or U+005C (\), then: (invalid-reverse-solidus validation error if c
    // is U+005C) set state to file slash state.
    if (c() == U'/' || c() == U'\\') {
        m_state = State::FileSlash;
    }
    // 4. Otherwise, if base is non-null and base's scheme is "file":
    else if (m_base && m_base->scheme == "file") {
        // 4.1. Set url's host to base's host, url's path to a clone of base's path, and url's
        // query to base's query.
        m_url.host = m_base->host;
        m_url.path = m_base->path;
        m_url.query = m_base->query;
        // 4.2. If c is U+003F (?), then set url's query to the empty string and state to query
        // state.
        if (c() == U'?') {
            m_url.query = std::string();
            m_state = State::Query;
        }
        // 4.3. Otherwise, if c is U+0023 (#), set url's fragment to the empty string and state
        // to fragment state.
        else if (c() == U'#') {
            m_url.fragment = std::string();
            m_state = State::Fragment;
        }
        // 4.4. Otherwise, if c is not the EOF code point:
        else if (c() != eof_code_point) {
            // 4.4.1. Set url's query to null.
            m_url.query.reset();
            // 4.4.2. If the code point substring from pointer to the end of input does not start
            // with a Windows drive letter, then shorten url's path.
            if (!starts_with_windows_drive_letter(
                    std::u32string_view(m_input).substr(static_cast<std::size_t>(m_pointer))))
                shorten_path(m_url);
            // 4.4.3. Otherwise: file-invalid-Windows-drive-letter validation error, set url's
            // path to « ».
            else
                m_url.path = std::vector<std::string>{};
            // 4.4.4. Set state to path state and decrease pointer by 1.
            m_state = State::Path;
            --m_pointer;
        }
    }
    // 5. Otherwise, set state to path state, and decrease pointer by 1.
    else {
        m_state = State::Path;
        --m_pointer;
    }
    return Step::Continue;
}

// https://url.spec.whatwg.org/#file-slash-state
BasicParser::StepResult BasicParser::file_slash_state() {
    // 1. If c is U+002F (/) or U+005C (\), then: (invalid-reverse-solidus validation error if c
    // is U+005C) set state to file host state.
    if (c() == U'/' || c() == U'\\') {
        m_state = State::FileHost;
        return Step::Continue;
    }
    // 2. Otherwise:
    // 2.1. If base is non-null and base's scheme is "file", then:
    if (m_base && m_base->scheme == "file") {
        // 2.1.1. Set url's host to base's host.
        m_url.host = m_base->host;
        // 2.1.2. If the code point substring from pointer to the end of input does not start
        // with a Windows drive letter and base's path[0] is a normalized Windows drive letter,
        // then append base's path[0] to url's path.
        const auto* base_segments = std::get_if<std::vector<std::string>>(&m_base->path);
        if (!starts_with_windows_drive_letter(
                std::u32string_view(m_input).substr(static_cast<std::size_t>(m_pointer))) &&
            base_segments && !base_segments->empty() &&
            is_normalized_windows_drive_letter(base_segments->front()))
            append_path_segment(base_segments->front());
    }
    // 2.2. Set state to path state, and decrease pointer by 1.
    m_state = State::Path;
    --m_pointer;
    return Step::Continue;
}

// https://url.spec.whatwg.org/#file-host-state
BasicParser::StepResult BasicParser::file_host_state() {
    // 1. If c is the EOF code point, U+002F (/), U+005C (\), U+003F (?), or U+0023 (#), then
    // decrease pointer by 1 and then:
    if (c() == eof_code_point || c() == U'/' || c() == U'\\' || c() == U'?' || c() == U'#') {
        --m_pointer;
        // 1.1. If state override is not given and buffer is a Windows drive letter,
        // file-invalid-Windows-drive-letter-host validation error, set state to path state.
        // The buffer is kept: the path state reads it as the first segment.
        if (!m_state_override && is_windows_drive_letter(m_buffer)) {
            m_state = State::Path;
        }
        // 1.2. Otherwise, if buffer is the empty string, then:
        else if (m_buffer.empty()) {
            // 1.2.1. Set url's host to the empty string.
            m_url.host = EmptyHost{};
            // 1.2.2. If state override is given, then return.
            if (m_state_override)
                return Step::Return;
            // 1.2.3. Set state to path start state.
            m_state = State::PathStart;
        }
        // 1.3. Otherwise, run these steps:
        else {
            // 1.3.1. Let host be the result of host parsing buffer with url is not special.
            // 1.3.2. If host is failure, then return failure.
            auto host = parse_host(m_buffer, m_special ? IsOpaque::No : IsOpaque::Yes);
            if (!host)
                return std::unexpected(std::move(host.error()));
            // 1.3.3. If host is "localhost", then set host to the empty string.
            if (const auto* domain = std::get_if<std::string>(&*host);
                domain && *domain == "localhost")
                *host = EmptyHost{};
            // 1.3.4. Set url's host to host.
            m_url.host = std::move(*host);
            // 1.3.5. If state override is given, then return.
            if (m_state_override)
                return Step::Return;
            // 1.3.6. Set buffer to the empty string and state to path start state.
            m_buffer.clear();
            m_state = State::PathStart;
        }
        return Step::Continue;
    }
    // 2. Otherwise, append c to buffer.
    append_utf8(m_buffer, c());
    return Step::Continue;
}

// https://url.spec.whatwg.org/#path-start-state
BasicParser::StepResult BasicParser::path_start_state() {
    // 1. If url is special, then: (invalid-reverse-solidus validation error if c is U+005C) set
    // state to path state; if c is neither U+002F (/) nor U+005C (\), decrease pointer by 1.
    if (m_special) {
        m_state = State::Path;
        if (c() != U'/' && c() != U'\\')
            --m_pointer;
    }
    // 2. Otherwise, if state override is not given and c is U+003F (?), set url's query to the
    // empty string and state to query state.
    else if (!m_state_override && c() == U'?') {
        m_url.query = std::string();
        m_state = State::Query;
    }
    // 3. Otherwise, if state override is not given and c is U+0023 (#), set url's fragment to
    // the empty string and state to fragment state.
    else if (!m_state_override && c() == U'#') {
        m_url.fragment = std::string();
        m_state = State::Fragment;
    }
    // 4. Otherwise, if c is not the EOF code point: set state to path state; if c is not U+002F
    // (/), then decrease pointer by 1.
    else if (c() != eof_code_point) {
        m_state = State::Path;
        if (c() != U'/')
            --m_pointer;
    }
    // 5. Otherwise, if state override is given and url's host is null, append the empty string
    // to url's path.
    else if (m_state_override && !m_url.host) {
        append_path_segment(std::string());
    }
    return Step::Continue;
}

// https://url.spec.whatwg.org/#path-state
BasicParser::StepResult BasicParser::path_state() {
    bool slash = c() == U'/' || is_special_backslash();
    // 1. If one of the following is true: c is the EOF code point or U+002F (/); url is special
    // and c is U+005C (\); state override is not given and c is U+003F (?) or U+0023 (#); then:
    if (c() == eof_code_point || slash || (!m_state_override && (c() == U'?' || c() == U'#'))) {
        // 1.1. If url is special and c is U+005C (\), invalid-reverse-solidus validation error.
        // 1.2. If buffer is a double-dot URL path segment, then: shorten url's path; if neither c
        // is U+002F (/), nor url is special and c is U+005C (\), append the empty string to
        // url's path.
        if (is_double_dot_segment(m_buffer)) {
            shorten_path(m_url);
            if (!slash)
                append_path_segment(std::string());
        }
        // 1.3. Otherwise, if buffer is a single-dot URL path segment and if neither c is U+002F
        // (/), nor url is special and c is U+005C (\), append the empty string to url's path.
        else if (is_single_dot_segment(m_buffer) && !slash) {
            append_path_segment(std::string());
        }
        // 1.4. Otherwise, if buffer is not a single-dot URL path segment, then:
        else if (!is_single_dot_segment(m_buffer)) {
            // 1.4.1. If url's scheme is "file", url's path is empty, and buffer is a Windows
            // drive letter, then replace the second code point in buffer with U+003A (:).
            if (m_url.scheme == "file" && path_segments(m_url).empty() &&
                is_windows_drive_letter(m_buffer))
                m_buffer[1] = ':';
            // 1.4.2. Append buffer to url's path.
            append_path_segment(m_buffer);
        }
        // 1.5. Set buffer to the empty string.
        m_buffer.clear();
        // 1.6. If c is U+003F (?), then set url's query to the empty string and state to query
        // state.
        if (c() == U'?') {
            m_url.query = std::string();
            m_state = State::Query;
        }
        // 1.7. If c is U+0023 (#), then set url's fragment to the empty string and state to
        // fragment state.
        if (c() == U'#') {
            m_url.fragment = std::string();
            m_state = State::Fragment;
        }
        return Step::Continue;
    }
    // 2. Otherwise: UTF-8 percent-encode c using the path percent-encode set and append the
    // result to buffer.
    detail::append_percent_encoded_code_point(m_buffer, c(), PercentEncodeSet::Path);
    return Step::Continue;
}

// https://url.spec.whatwg.org/#cannot-be-a-base-url-path-state
BasicParser::StepResult BasicParser::opaque_path_state() {
    auto& path = std::get<std::string>(m_url.path);
    // 1. If c is U+003F (?), then set url's query to the empty string and state to query state.
    if (c() == U'?') {
        m_url.query = std::string();
        m_state = State::Query;
    }
    // 2. Otherwise, if c is U+0023 (#), then set url's fragment to the empty string and state to
    // fragment state.
    else if (c() == U'#') {
        m_url.fragment = std::string();
        m_state = State::Fragment;
    }
    // 3. Otherwise, if c is U+0020 SPACE: if remaining starts with U+003F (?) or U+0023 (#),
    // then append "%20" to url's path; otherwise, append U+0020 SPACE to url's path. A space
    // before a query or fragment would otherwise be lost when the URL is serialized and read
    // back with them removed.
    else if (c() == U' ') {
        if (remaining_starts_with(U'?') || remaining_starts_with(U'#'))
            path += "%20";
        else
            path.push_back(' ');
    }
    // 4. Otherwise, if c is not the EOF code point: UTF-8 percent-encode c using the C0 control
    // percent-encode set and append the result to url's path.
    else if (c() != eof_code_point) {
        detail::append_percent_encoded_code_point(path, c(), PercentEncodeSet::C0Control);
    }
    return Step::Continue;
}

// https://url.spec.whatwg.org/#query-state
BasicParser::StepResult BasicParser::query_state() {
    // 1. If encoding is not UTF-8 and ...: the encoding is always UTF-8 here.
    // 2. If one of the following is true: state override is not given and c is U+0023 (#); c is
    // the EOF code point; then:
    if ((!m_state_override && c() == U'#') || c() == eof_code_point) {
        // 2.1. Let queryPercentEncodeSet be the special-query percent-encode set if url is
        // special; otherwise the query percent-encode set.
        auto set = m_special ? PercentEncodeSet::SpecialQuery : PercentEncodeSet::Query;
        // 2.2. Percent-encode after encoding, with encoding, buffer, and queryPercentEncodeSet,
        // and append the result to url's query.
        if (!m_url.query)
            m_url.query = std::string();
        *m_url.query += percent_encode_after_encoding(m_buffer, set);
        // 2.3. Set buffer to the empty string.
        m_buffer.clear();
        // 2.4. If c is U+0023 (#), then set url's fragment to the empty string and state to
        // fragment state.
        if (c() == U'#') {
            m_url.fragment = std::string();
            m_state = State::Fragment;
        }
    }
    // 3. Otherwise, if c is not the EOF code point: append c to buffer.
    else if (c() != eof_code_point) {
        append_utf8(m_buffer, c());
    }
    return Step::Continue;
}

// https://url.spec.whatwg.org/#fragment-state
BasicParser::StepResult BasicParser::fragment_state() {
    // 1. If c is not the EOF code point: UTF-8 percent-encode c using the fragment percent-encode
    // set and append the result to url's fragment.
    if (c() != eof_code_point) {
        if (!m_url.fragment)
            m_url.fragment = std::string();
        detail::append_percent_encoded_code_point(*m_url.fragment, c(), PercentEncodeSet::Fragment);
    }
    return Step::Continue;
}

std::u32string remove_tab_and_newline(std::u32string input) {
    // https://url.spec.whatwg.org/#concept-basic-url-parser, steps 2-3: remove all ASCII tab or
    // newline from input.
    std::erase_if(input, unicode::is_ascii_tab_or_newline);
    return input;
}

} // namespace

std::expected<URL, ParseError> parse(std::string_view input_utf8, const URL* base) {
    // https://url.spec.whatwg.org/#concept-url-parser, which runs the basic URL parser without a
    // url or state override: https://url.spec.whatwg.org/#concept-basic-url-parser
    std::u32string input = unicode::decode_utf8(input_utf8);
    // 1. If url is not given: set url to a new URL; remove any leading and trailing C0 control or
    // space from input.
    URL url;
    auto last =
        std::ranges::find_if_not(input | std::views::reverse, unicode::is_c0_control_or_space);
    input.erase(last.base(), input.end());
    auto first = std::ranges::find_if_not(input, unicode::is_c0_control_or_space);
    input.erase(input.begin(), first);
    BasicParser parser(remove_tab_and_newline(std::move(input)), base, url, std::nullopt);
    auto result = parser.run();
    if (!result)
        return std::unexpected(std::move(result.error()));
    return url;
}

std::expected<void, ParseError> basic_parse(std::string_view input, const URL* base, URL& url,
                                            State state_override) {
    // https://url.spec.whatwg.org/#concept-basic-url-parser with url and state override given:
    // the input is not trimmed, but tabs and newlines are removed.
    BasicParser parser(remove_tab_and_newline(unicode::decode_utf8(input)), base, url,
                       state_override);
    return parser.run();
}

} // namespace url
