// https://urlpattern.spec.whatwg.org/#constructor-string-parsing

#include "lib/standard_assert/standard_assert.h"
#include "lib/unicode/utf8.h"
#include "lib/url_pattern/canonicalize.h"
#include "lib/url_pattern/component.h"
#include "lib/url_pattern/tokenizer.h"
#include "lib/url_pattern/url_pattern.h"

namespace url_pattern {

namespace {

using detail::Token;
using detail::TokenType;

// https://urlpattern.spec.whatwg.org/#constructor-string-parser-state
enum class State {
    Init,
    Protocol,
    Authority,
    Username,
    Password,
    Hostname,
    Port,
    Pathname,
    Search,
    Hash,
    Done
};

// https://urlpattern.spec.whatwg.org/#constructor-string-parser
class ConstructorStringParser {
public:
    ConstructorStringParser(std::u32string_view input, std::vector<Token> token_list)
        : m_input(input), m_token_list(std::move(token_list)) {}

    std::expected<Init, Error> parse();

private:
    std::optional<std::string>& result_component(State state) {
        switch (state) {
        case State::Protocol:
            return m_result.protocol;
        case State::Username:
            return m_result.username;
        case State::Password:
            return m_result.password;
        case State::Hostname:
            return m_result.hostname;
        case State::Port:
            return m_result.port;
        case State::Pathname:
            return m_result.pathname;
        case State::Search:
            return m_result.search;
        case State::Hash:
            return m_result.hash;
        default:
            break;
        }
        return m_result.base_url;
    }

    // https://urlpattern.spec.whatwg.org/#change-state
    void change_state(State new_state, std::size_t skip) {
        // 1. If parser's state is not "init", not "authority", and not "done", then set parser's
        //    result[parser's state] to the result of running make a component string given parser.
        if (m_state != State::Init && m_state != State::Authority && m_state != State::Done)
            result_component(m_state) = make_component_string();
        // 2. If parser's state is not "init" and new state is not "done", then:
        if (m_state != State::Init && new_state != State::Done) {
            bool const from_before_hostname =
                m_state == State::Protocol || m_state == State::Authority ||
                m_state == State::Username || m_state == State::Password;
            bool const from_before_pathname =
                from_before_hostname || m_state == State::Hostname || m_state == State::Port;
            // 1. If parser's state is "protocol", "authority", "username", or "password"; new
            //    state is "port", "pathname", "search", or "hash"; and parser's result["hostname"]
            //    does not exist, then set parser's result["hostname"] to the empty string.
            if (from_before_hostname &&
                (new_state == State::Port || new_state == State::Pathname ||
                 new_state == State::Search || new_state == State::Hash) &&
                !m_result.hostname)
                m_result.hostname = std::string();
            // 2. If parser's state is "protocol", "authority", "username", "password",
            //    "hostname", or "port"; new state is "search" or "hash"; and parser's
            //    result["pathname"] does not exist, then set it to "/" when the protocol matches a
            //    special scheme and to the empty string otherwise.
            if (from_before_pathname && (new_state == State::Search || new_state == State::Hash) &&
                !m_result.pathname)
                m_result.pathname = m_protocol_matches_special_scheme ? "/" : "";
            // 3. If parser's state is "protocol", "authority", "username", "password",
            //    "hostname", "port", or "pathname"; new state is "hash"; and parser's
            //    result["search"] does not exist, then set parser's result["search"] to the empty
            //    string.
            if ((from_before_pathname || m_state == State::Pathname) && new_state == State::Hash &&
                !m_result.search)
                m_result.search = std::string();
        }
        // 3. Set parser's state to new state.
        m_state = new_state;
        // 4. Increment parser's token index by skip.
        m_token_index += skip;
        // 5. Set parser's component start to parser's token index.
        m_component_start = m_token_index;
        // 6. Set parser's token increment to 0.
        m_token_increment = 0;
    }

    // https://urlpattern.spec.whatwg.org/#rewind
    void rewind() {
        m_token_index = m_component_start;
        m_token_increment = 0;
    }

    // https://urlpattern.spec.whatwg.org/#rewind-and-set-state
    void rewind_and_set_state(State state) {
        rewind();
        m_state = state;
    }

    // https://urlpattern.spec.whatwg.org/#get-a-safe-token
    const Token& get_safe_token(std::size_t index) const {
        if (index < m_token_list.size())
            return m_token_list[index];
        // The last token is always the "end" token.
        return m_token_list.back();
    }

    // https://urlpattern.spec.whatwg.org/#is-a-non-special-pattern-char
    bool is_non_special_pattern_char(std::size_t index, char32_t value) const {
        const Token& token = get_safe_token(index);
        if (token.value.size() != 1 || token.value.front() != value)
            return false;
        return token.type == TokenType::Char || token.type == TokenType::EscapedChar ||
               token.type == TokenType::InvalidChar;
    }

    // https://urlpattern.spec.whatwg.org/#is-a-protocol-suffix
    bool is_protocol_suffix() const { return is_non_special_pattern_char(m_token_index, U':'); }

    // https://urlpattern.spec.whatwg.org/#next-is-authority-slashes
    bool next_is_authority_slashes() const {
        return is_non_special_pattern_char(m_token_index + 1, U'/') &&
               is_non_special_pattern_char(m_token_index + 2, U'/');
    }

    // https://urlpattern.spec.whatwg.org/#is-an-identity-terminator
    bool is_identity_terminator() const { return is_non_special_pattern_char(m_token_index, U'@'); }

    // https://urlpattern.spec.whatwg.org/#is-a-password-prefix
    bool is_password_prefix() const { return is_non_special_pattern_char(m_token_index, U':'); }

    // https://urlpattern.spec.whatwg.org/#is-a-port-prefix
    bool is_port_prefix() const { return is_non_special_pattern_char(m_token_index, U':'); }

    // https://urlpattern.spec.whatwg.org/#is-a-pathname-start
    bool is_pathname_start() const { return is_non_special_pattern_char(m_token_index, U'/'); }

    // https://urlpattern.spec.whatwg.org/#is-a-search-prefix
    bool is_search_prefix() const {
        // 1. If result of running is a non-special pattern char given parser, parser's token index
        //    and "?" is true, then return true.
        if (is_non_special_pattern_char(m_token_index, U'?'))
            return true;
        // 2. If parser's token list[parser's token index]'s value is not "?", then return false.
        if (m_token_list[m_token_index].value != U"?")
            return false;
        // 3. Let previous index be parser's token index − 1.
        // 4. If previous index is less than 0, then return true.
        if (m_token_index == 0)
            return true;
        // 5. Let previous token be the result of running get a safe token given parser and
        //    previous index.
        const Token& previous_token = get_safe_token(m_token_index - 1);
        // 6. If any of the following are true, then return false: previous token's type is
        //    "name", "regexp", "close", or "asterisk".
        if (previous_token.type == TokenType::Name || previous_token.type == TokenType::Regexp ||
            previous_token.type == TokenType::Close || previous_token.type == TokenType::Asterisk)
            return false;
        // 7. Return true.
        return true;
    }

    // https://urlpattern.spec.whatwg.org/#is-a-hash-prefix
    bool is_hash_prefix() const { return is_non_special_pattern_char(m_token_index, U'#'); }

    // https://urlpattern.spec.whatwg.org/#is-a-group-open
    bool is_group_open() const { return m_token_list[m_token_index].type == TokenType::Open; }

    // https://urlpattern.spec.whatwg.org/#is-a-group-close
    bool is_group_close() const { return m_token_list[m_token_index].type == TokenType::Close; }

    // https://urlpattern.spec.whatwg.org/#is-an-ipv6-open
    bool is_ipv6_open() const { return is_non_special_pattern_char(m_token_index, U'['); }

    // https://urlpattern.spec.whatwg.org/#is-an-ipv6-close
    bool is_ipv6_close() const { return is_non_special_pattern_char(m_token_index, U']'); }

    // https://urlpattern.spec.whatwg.org/#make-a-component-string
    std::string make_component_string() const {
        // 1. Assert: parser's token index is less than parser's token list's size.
        STANDARD_ASSERT(m_token_index < m_token_list.size());
        // 2. Let token be parser's token list[parser's token index].
        const Token& token = m_token_list[m_token_index];
        // 3. Let component start token be the result of running get a safe token given parser and
        //    parser's component start.
        const Token& component_start_token = get_safe_token(m_component_start);
        // 4. Let component start input index be component start token's index.
        std::size_t const component_start_input_index = component_start_token.index;
        // 5. Let end index be token's index.
        std::size_t const end_index = token.index;
        // 6. Return the code point substring from component start input index to end index within
        //    parser's input.
        if (end_index <= component_start_input_index)
            return std::string();
        return unicode::encode_utf8(
            m_input.substr(component_start_input_index, end_index - component_start_input_index));
    }

    // https://urlpattern.spec.whatwg.org/#compute-protocol-matches-a-special-scheme-flag
    std::expected<void, Error> compute_protocol_matches_special_scheme_flag() {
        // 1. Let protocol string be the result of running make a component string given parser.
        std::string const protocol_string = make_component_string();
        // 2. Let protocol component be the result of compiling a component given protocol string,
        //    canonicalize a protocol, and default options.
        auto protocol_component = detail::compile_component(
            protocol_string, detail::canonicalize_protocol, detail::default_options());
        if (!protocol_component)
            return std::unexpected(protocol_component.error());
        // 3. If the result of running protocol component matches a special scheme given protocol
        //    component is true, then set parser's protocol matches a special scheme flag to true.
        if (detail::protocol_component_matches_special_scheme(*protocol_component))
            m_protocol_matches_special_scheme = true;
        return {};
    }

    std::u32string_view m_input;
    std::vector<Token> m_token_list;
    Init m_result;
    std::size_t m_component_start{0};
    std::size_t m_token_index{0};
    std::size_t m_token_increment{1};
    std::size_t m_group_depth{0};
    // Signed, since a stray "]" takes it below zero.
    long m_hostname_ipv6_bracket_depth{0};
    bool m_protocol_matches_special_scheme{false};
    State m_state{State::Init};
};

// https://urlpattern.spec.whatwg.org/#parse-a-constructor-string
std::expected<Init, Error> ConstructorStringParser::parse() {
    // 2. While parser's token index is less than parser's token list size:
    while (m_token_index < m_token_list.size()) {
        // 1. Set parser's token increment to 1.
        m_token_increment = 1;
        // 2. If parser's token list[parser's token index]'s type is "end" then:
        if (m_token_list[m_token_index].type == TokenType::End) {
            // 1. If parser's state is "init":
            if (m_state == State::Init) {
                // 1. Run rewind given parser.
                rewind();
                // 2. If the result of running is a hash prefix given parser is true, then run
                //    change state given parser, "hash" and 1.
                if (is_hash_prefix())
                    change_state(State::Hash, 1);
                // 3. Otherwise if the result of running is a search prefix given parser is true:
                //    run change state given parser, "search" and 1.
                else if (is_search_prefix())
                    change_state(State::Search, 1);
                // 4. Otherwise: run change state given parser, "pathname" and 0.
                else
                    change_state(State::Pathname, 0);
                // 5. Increment parser's token index by parser's token increment.
                m_token_index += m_token_increment;
                // 6. Continue.
                continue;
            }
            // 2. If parser's state is "authority":
            if (m_state == State::Authority) {
                // 1. Run rewind and set state given parser, and "hostname".
                rewind_and_set_state(State::Hostname);
                // 2. Increment parser's token index by parser's token increment.
                m_token_index += m_token_increment;
                // 3. Continue.
                continue;
            }
            // 3. Run change state given parser, "done" and 0.
            change_state(State::Done, 0);
            // 4. Break.
            break;
        }
        // 3. If the result of running is a group open given parser is true:
        if (is_group_open()) {
            ++m_group_depth;
            m_token_index += m_token_increment;
            continue;
        }
        // 4. If parser's group depth is greater than 0:
        if (m_group_depth > 0) {
            // 1. If the result of running is a group close given parser is true, then decrement
            //    parser's group depth by 1.
            if (is_group_close()) {
                --m_group_depth;
            } else {
                // 2. Otherwise: increment parser's token index by parser's token increment and
                //    continue.
                m_token_index += m_token_increment;
                continue;
            }
        }
        // 5. Switch on parser's state and run the associated steps:
        switch (m_state) {
        case State::Init:
            // 1. If the result of running is a protocol suffix given parser is true: run rewind
            //    and set state given parser and "protocol".
            if (is_protocol_suffix())
                rewind_and_set_state(State::Protocol);
            break;
        case State::Protocol:
            // 1. If the result of running is a protocol suffix given parser is true:
            if (is_protocol_suffix()) {
                // 1. Run compute protocol matches a special scheme flag given parser.
                if (auto computed = compute_protocol_matches_special_scheme_flag(); !computed)
                    return std::unexpected(computed.error());
                // 2. Let next state be "pathname".
                State next_state = State::Pathname;
                // 3. Let skip be 1.
                std::size_t skip = 1;
                // 4. If the result of running next is authority slashes given parser is true:
                if (next_is_authority_slashes()) {
                    next_state = State::Authority;
                    skip = 3;
                } else if (m_protocol_matches_special_scheme) {
                    // 5. Otherwise if parser's protocol matches a special scheme flag is true, then
                    //    set next state to "authority".
                    next_state = State::Authority;
                }
                // 6. Run change state given parser, next state, and skip.
                change_state(next_state, skip);
            }
            break;
        case State::Authority:
            // 1. If the result of running is an identity terminator given parser is true, then run
            //    rewind and set state given parser and "username".
            if (is_identity_terminator())
                rewind_and_set_state(State::Username);
            // 2. Otherwise if is a pathname start, is a search prefix or is a hash prefix, then
            //    run rewind and set state given parser and "hostname".
            else if (is_pathname_start() || is_search_prefix() || is_hash_prefix())
                rewind_and_set_state(State::Hostname);
            break;
        case State::Username:
            if (is_password_prefix())
                change_state(State::Password, 1);
            else if (is_identity_terminator())
                change_state(State::Hostname, 1);
            break;
        case State::Password:
            if (is_identity_terminator())
                change_state(State::Hostname, 1);
            break;
        case State::Hostname:
            if (is_ipv6_open())
                ++m_hostname_ipv6_bracket_depth;
            else if (is_ipv6_close())
                --m_hostname_ipv6_bracket_depth;
            else if (is_port_prefix() && m_hostname_ipv6_bracket_depth == 0)
                change_state(State::Port, 1);
            else if (is_pathname_start())
                change_state(State::Pathname, 0);
            else if (is_search_prefix())
                change_state(State::Search, 1);
            else if (is_hash_prefix())
                change_state(State::Hash, 1);
            break;
        case State::Port:
            if (is_pathname_start())
                change_state(State::Pathname, 0);
            else if (is_search_prefix())
                change_state(State::Search, 1);
            else if (is_hash_prefix())
                change_state(State::Hash, 1);
            break;
        case State::Pathname:
            if (is_search_prefix())
                change_state(State::Search, 1);
            else if (is_hash_prefix())
                change_state(State::Hash, 1);
            break;
        case State::Search:
            if (is_hash_prefix())
                change_state(State::Hash, 1);
            break;
        case State::Hash:
            // 1. Do nothing.
            break;
        case State::Done:
            // 1. Assert: This step is never reached.
            STANDARD_ASSERT(m_state != State::Done);
            break;
        }
        // 6. Increment parser's token index by parser's token increment.
        m_token_index += m_token_increment;
    }
    // 3. If parser's result contains "hostname" and not "port", then set parser's result["port"]
    //    to the empty string.
    if (m_result.hostname && !m_result.port)
        m_result.port = std::string();
    // 4. Return parser's result.
    return m_result;
}

} // namespace

// https://urlpattern.spec.whatwg.org/#parse-a-constructor-string
std::expected<Init, Error> parse_constructor_string(std::string_view input) {
    std::u32string const code_points = unicode::decode_utf8(input);
    // 1. Let parser be a new constructor string parser whose input is input and token list is the
    //    result of running tokenize given input and "lenient".
    auto token_list = detail::tokenize(code_points, detail::TokenizePolicy::Lenient);
    if (!token_list)
        return std::unexpected(token_list.error());
    return ConstructorStringParser(code_points, std::move(*token_list)).parse();
}

} // namespace url_pattern
