#include "lib/url_pattern/tokenizer.h"

#include "lib/standard_assert/standard_assert.h"
#include "lib/unicode/ascii.h"
#include "lib/url_pattern/unicode.h"

namespace url_pattern::detail {

namespace {

// https://urlpattern.spec.whatwg.org/#tokenizer
class Tokenizer {
public:
    Tokenizer(std::u32string_view input, TokenizePolicy policy)
        : m_input(input), m_policy(policy) {}

    std::expected<std::vector<Token>, Error> run();

private:
    // https://urlpattern.spec.whatwg.org/#get-the-next-code-point
    void get_next_code_point() {
        // 1. Set tokenizer's code point to the Unicode code point in tokenizer's input at the
        //    position indicated by tokenizer's next index.
        m_code_point = m_input[m_next_index];
        // 2. Increment tokenizer's next index by 1.
        ++m_next_index;
    }

    // https://urlpattern.spec.whatwg.org/#seek-and-get-the-next-code-point
    void seek_and_get_next_code_point(std::size_t index) {
        m_next_index = index;
        get_next_code_point();
    }

    // https://urlpattern.spec.whatwg.org/#add-a-token
    void add_token(TokenType type, std::size_t next_position, std::size_t value_position,
                   std::size_t value_length) {
        m_token_list.push_back(
            Token{type, m_index, std::u32string(m_input.substr(value_position, value_length))});
        m_index = next_position;
    }

    // https://urlpattern.spec.whatwg.org/#add-a-token-with-default-length
    void add_token_with_default_length(TokenType type, std::size_t next_position,
                                       std::size_t value_position) {
        add_token(type, next_position, value_position, next_position - value_position);
    }

    // https://urlpattern.spec.whatwg.org/#add-a-token-with-default-position-and-length
    void add_token_with_default_position_and_length(TokenType type) {
        add_token_with_default_length(type, m_next_index, m_index);
    }

    // https://urlpattern.spec.whatwg.org/#process-a-tokenizing-error
    // Returns the TypeError under the strict policy; under the lenient policy it records an
    // invalid-char token and returns nothing.
    std::optional<Error> process_tokenizing_error(std::size_t next_position,
                                                  std::size_t value_position,
                                                  std::string_view reason) {
        // 1. If tokenizer's policy is "strict", then throw a TypeError.
        if (m_policy == TokenizePolicy::Strict)
            return Error{"invalid pattern: " + std::string(reason) + " at code point " +
                         std::to_string(value_position)};
        // 2. Assert: tokenizer's policy is "lenient".
        STANDARD_ASSERT(m_policy == TokenizePolicy::Lenient);
        // 3. Run add a token with default length given tokenizer, "invalid-char", next position,
        //    and value position.
        add_token_with_default_length(TokenType::InvalidChar, next_position, value_position);
        return std::nullopt;
    }

    std::u32string_view m_input;
    TokenizePolicy m_policy;
    std::vector<Token> m_token_list;
    std::size_t m_index{0};
    std::size_t m_next_index{0};
    char32_t m_code_point{0};
};

std::expected<std::vector<Token>, Error> Tokenizer::run() {
    std::size_t const length = m_input.size();
    // 4. While tokenizer's index is less than tokenizer's input's code point length:
    while (m_index < length) {
        // 1. Run seek and get the next code point given tokenizer and tokenizer's index.
        seek_and_get_next_code_point(m_index);
        // 2. If tokenizer's code point is U+002A (*):
        if (m_code_point == U'*') {
            add_token_with_default_position_and_length(TokenType::Asterisk);
            continue;
        }
        // 3. If tokenizer's code point is U+002B (+) or U+003F (?):
        if (m_code_point == U'+' || m_code_point == U'?') {
            add_token_with_default_position_and_length(TokenType::OtherModifier);
            continue;
        }
        // 4. If tokenizer's code point is U+005C (\):
        if (m_code_point == U'\\') {
            // 1. If tokenizer's index is equal to tokenizer's input's code point length − 1:
            if (m_index == length - 1) {
                if (auto error =
                        process_tokenizing_error(m_next_index, m_index, "trailing backslash"))
                    return std::unexpected(*error);
                continue;
            }
            // 2. Let escaped index be tokenizer's next index.
            std::size_t const escaped_index = m_next_index;
            // 3. Run get the next code point given tokenizer.
            get_next_code_point();
            // 4. Run add a token with default length given tokenizer, "escaped-char",
            //    tokenizer's next index, and escaped index.
            add_token_with_default_length(TokenType::EscapedChar, m_next_index, escaped_index);
            continue;
        }
        // 5. If tokenizer's code point is U+007B ({):
        if (m_code_point == U'{') {
            add_token_with_default_position_and_length(TokenType::Open);
            continue;
        }
        // 6. If tokenizer's code point is U+007D (}):
        if (m_code_point == U'}') {
            add_token_with_default_position_and_length(TokenType::Close);
            continue;
        }
        // 7. If tokenizer's code point is U+003A (:):
        if (m_code_point == U':') {
            // 1. Let name position be tokenizer's next index.
            std::size_t name_position = m_next_index;
            // 2. Let name start be name position.
            std::size_t const name_start = name_position;
            // 3. While name position is less than tokenizer's input's code point length:
            while (name_position < length) {
                // 1. Run seek and get the next code point given tokenizer and name position.
                seek_and_get_next_code_point(name_position);
                // 2. Let first code point be true if name position equals name start and false
                //    otherwise.
                auto const first =
                    name_position == name_start ? FirstCodePoint::Yes : FirstCodePoint::No;
                // 3. Let valid code point be the result of running is a valid name code point
                //    given tokenizer's code point and first code point.
                // 4. If valid code point is false break.
                if (!is_valid_name_code_point(m_code_point, first))
                    break;
                // 5. Set name position to tokenizer's next index.
                name_position = m_next_index;
            }
            // 4. If name position is less than or equal to name start:
            if (name_position <= name_start) {
                if (auto error = process_tokenizing_error(name_start, m_index, "missing name"))
                    return std::unexpected(*error);
                continue;
            }
            // 5. Run add a token with default length given tokenizer, "name", name position, and
            //    name start.
            add_token_with_default_length(TokenType::Name, name_position, name_start);
            continue;
        }
        // 8. If tokenizer's code point is U+0028 (():
        if (m_code_point == U'(') {
            // 1. Let depth be 1.
            std::size_t depth = 1;
            // 2. Let regexp position be tokenizer's next index.
            std::size_t regexp_position = m_next_index;
            // 3. Let regexp start be regexp position.
            std::size_t const regexp_start = regexp_position;
            // 4. Let error be false.
            std::optional<std::string_view> error_reason;
            // 5. While regexp position is less than tokenizer's input's code point length:
            while (regexp_position < length) {
                // 1. Run seek and get the next code point given tokenizer and regexp position.
                seek_and_get_next_code_point(regexp_position);
                // 2. If the result of running is ASCII given tokenizer's code point is false:
                if (!unicode::is_ascii(m_code_point)) {
                    error_reason = "non-ASCII code point in a regexp group";
                    break;
                }
                // 3. If regexp position equals regexp start and tokenizer's code point is U+003F
                //    (?):
                if (regexp_position == regexp_start && m_code_point == U'?') {
                    error_reason = "regexp group starting with \"?\"";
                    break;
                }
                // 4. If tokenizer's code point is U+005C (\):
                if (m_code_point == U'\\') {
                    // 1. If regexp position equals tokenizer's input's code point length − 1:
                    if (regexp_position == length - 1) {
                        error_reason = "trailing backslash in a regexp group";
                        break;
                    }
                    // 2. Run get the next code point given tokenizer.
                    get_next_code_point();
                    // 3. If the result of running is ASCII given tokenizer's code point is false:
                    if (!unicode::is_ascii(m_code_point)) {
                        error_reason = "non-ASCII code point in a regexp group";
                        break;
                    }
                    // 4. Set regexp position to tokenizer's next index.
                    regexp_position = m_next_index;
                    // 5. Continue.
                    continue;
                }
                // 5. If tokenizer's code point is U+0029 ()):
                if (m_code_point == U')') {
                    // 1. Decrement depth by 1.
                    --depth;
                    // 2. If depth is 0:
                    if (depth == 0) {
                        // 1. Set regexp position to tokenizer's next index.
                        regexp_position = m_next_index;
                        // 2. Break.
                        break;
                    }
                } else if (m_code_point == U'(') {
                    // 6. Otherwise if tokenizer's code point is U+0028 (():
                    // 1. Increment depth by 1.
                    ++depth;
                    // 2. If regexp position equals tokenizer's input's code point length − 1:
                    if (regexp_position == length - 1) {
                        error_reason = "unterminated regexp group";
                        break;
                    }
                    // 3. Let temporary position be tokenizer's next index.
                    std::size_t const temporary_position = m_next_index;
                    // 4. Run get the next code point given tokenizer.
                    get_next_code_point();
                    // 5. If tokenizer's code point is not U+003F (?):
                    if (m_code_point != U'?') {
                        error_reason = "capturing group inside a regexp group";
                        break;
                    }
                    // 6. Set tokenizer's next index to temporary position.
                    m_next_index = temporary_position;
                }
                // 7. Set regexp position to tokenizer's next index.
                regexp_position = m_next_index;
            }
            // 6. If error is true continue.
            if (error_reason) {
                if (auto error = process_tokenizing_error(regexp_start, m_index, *error_reason))
                    return std::unexpected(*error);
                continue;
            }
            // 7. If depth is not zero:
            if (depth != 0) {
                if (auto error = process_tokenizing_error(regexp_start, m_index,
                                                          "unterminated regexp group"))
                    return std::unexpected(*error);
                continue;
            }
            // 8. Let regexp length be regexp position − regexp start − 1.
            std::size_t const regexp_length = regexp_position - regexp_start - 1;
            // 9. If regexp length is zero:
            if (regexp_length == 0) {
                if (auto error =
                        process_tokenizing_error(regexp_start, m_index, "empty regexp group"))
                    return std::unexpected(*error);
                continue;
            }
            // 10. Run add a token given tokenizer, "regexp", regexp position, regexp start, and
            //     regexp length.
            add_token(TokenType::Regexp, regexp_position, regexp_start, regexp_length);
            continue;
        }
        // 9. Run add a token with default position and length given tokenizer and "char".
        add_token_with_default_position_and_length(TokenType::Char);
    }
    // 5. Run add a token with default length given tokenizer, "end", tokenizer's index, and
    //    tokenizer's index.
    add_token_with_default_length(TokenType::End, m_index, m_index);
    // 6. Return tokenizer's token list.
    return std::move(m_token_list);
}

} // namespace

// https://urlpattern.spec.whatwg.org/#tokenize
std::expected<std::vector<Token>, Error> tokenize(std::u32string_view input,
                                                  TokenizePolicy policy) {
    return Tokenizer(input, policy).run();
}

} // namespace url_pattern::detail
