#pragma once

// ASCII code point classes and ASCII case mapping of the WHATWG Infra Standard
// (https://infra.spec.whatwg.org/#code-points), the one place every library and backend of the
// tree tests for them. The classes take char32_t so that a decoded code point and a byte widened
// from unsigned char are tested alike; a byte of a UTF-8 sequence (0x80 and above) is in none of
// them.

#include <algorithm>
#include <string>
#include <string_view>

namespace unicode {

// https://infra.spec.whatwg.org/#ascii-code-point
constexpr bool is_ascii(char32_t code_point) {
    return code_point <= 0x7F;
}

// Whether every byte of the text is an ASCII code point.
constexpr bool is_ascii(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) <= 0x7F; });
}

// https://infra.spec.whatwg.org/#ascii-tab-or-newline
constexpr bool is_ascii_tab_or_newline(char32_t code_point) {
    return code_point == 0x09 || code_point == 0x0A || code_point == 0x0D;
}

// https://infra.spec.whatwg.org/#c0-control
constexpr bool is_c0_control(char32_t code_point) {
    return code_point <= 0x1F;
}

// https://infra.spec.whatwg.org/#c0-control-or-space
constexpr bool is_c0_control_or_space(char32_t code_point) {
    return code_point <= 0x20;
}

// https://infra.spec.whatwg.org/#ascii-digit
constexpr bool is_ascii_digit(char32_t code_point) {
    return code_point >= U'0' && code_point <= U'9';
}

// https://infra.spec.whatwg.org/#ascii-hex-digit: an ASCII upper hex digit or an ASCII lower hex
// digit.
constexpr bool is_ascii_hex_digit(char32_t code_point) {
    return is_ascii_digit(code_point) || (code_point >= U'A' && code_point <= U'F') ||
           (code_point >= U'a' && code_point <= U'f');
}

// https://infra.spec.whatwg.org/#ascii-upper-alpha
constexpr bool is_ascii_upper_alpha(char32_t code_point) {
    return code_point >= U'A' && code_point <= U'Z';
}

// https://infra.spec.whatwg.org/#ascii-lower-alpha
constexpr bool is_ascii_lower_alpha(char32_t code_point) {
    return code_point >= U'a' && code_point <= U'z';
}

// https://infra.spec.whatwg.org/#ascii-alpha
constexpr bool is_ascii_alpha(char32_t code_point) {
    return is_ascii_upper_alpha(code_point) || is_ascii_lower_alpha(code_point);
}

// https://infra.spec.whatwg.org/#ascii-alphanumeric
constexpr bool is_ascii_alphanumeric(char32_t code_point) {
    return is_ascii_alpha(code_point) || is_ascii_digit(code_point);
}

// The value of an ASCII hex digit, 0 to 15. Only defined for an ASCII hex digit.
constexpr unsigned ascii_hex_digit_value(char32_t code_point) {
    if (is_ascii_digit(code_point))
        return static_cast<unsigned>(code_point - U'0');
    if (is_ascii_lower_alpha(code_point))
        return static_cast<unsigned>(code_point - U'a' + 10);
    return static_cast<unsigned>(code_point - U'A' + 10);
}

// https://infra.spec.whatwg.org/#ascii-lowercase, for one byte: an ASCII upper alpha becomes its
// lower alpha; every other byte is kept.
constexpr char ascii_lowercase(char c) {
    return is_ascii_upper_alpha(static_cast<unsigned char>(c)) ? static_cast<char>(c - 'A' + 'a')
                                                               : c;
}

// https://infra.spec.whatwg.org/#ascii-lowercase
constexpr std::string ascii_lowercase(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = ascii_lowercase(c);
    return result;
}

// https://infra.spec.whatwg.org/#ascii-case-insensitive
constexpr bool ascii_case_insensitive_equal(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
               return ascii_lowercase(x) == ascii_lowercase(y);
           });
}

} // namespace unicode
