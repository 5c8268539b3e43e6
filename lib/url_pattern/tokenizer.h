#pragma once

// https://urlpattern.spec.whatwg.org/#tokenizing

#include "lib/url_pattern/url_pattern.h"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace url_pattern::detail {

// https://urlpattern.spec.whatwg.org/#token-type
enum class TokenType {
    Open,
    Close,
    Regexp,
    Name,
    Char,
    EscapedChar,
    OtherModifier,
    Asterisk,
    End,
    InvalidChar,
};

// https://urlpattern.spec.whatwg.org/#token
struct Token {
    TokenType type{TokenType::InvalidChar};
    // The position, in code points, of the token's first code point in the pattern string.
    std::size_t index{0};
    std::u32string value;
};

// https://urlpattern.spec.whatwg.org/#tokenize-policy
enum class TokenizePolicy { Strict, Lenient };

// https://urlpattern.spec.whatwg.org/#tokenize
std::expected<std::vector<Token>, Error> tokenize(std::u32string_view input, TokenizePolicy policy);

} // namespace url_pattern::detail
