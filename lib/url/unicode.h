#pragma once

// Code point helpers shared by the parts of lib/url. Not part of the library's interface. UTF-8
// decoding and encoding, and the ASCII classes lib/url_pattern uses too, are in lib/unicode.

#include "lib/unicode/ascii.h"
#include "lib/url/url.h"

#include <string>
#include <string_view>

namespace url::detail {

// https://encoding.spec.whatwg.org/#utf-8-decode-without-bom, returned re-encoded as UTF-8, so the
// result is always valid UTF-8: each maximal subpart of an ill-formed sequence becomes U+FFFD.
std::string sanitize_utf8(std::string_view input);

// https://infra.spec.whatwg.org/#code-points
constexpr bool is_ascii_upper_alpha(char32_t c) {
    return c >= U'A' && c <= U'Z';
}
constexpr bool is_ascii_lower_alpha(char32_t c) {
    return c >= U'a' && c <= U'z';
}
constexpr bool is_ascii_alpha(char32_t c) {
    return is_ascii_upper_alpha(c) || is_ascii_lower_alpha(c);
}
constexpr bool is_ascii_alphanumeric(char32_t c) {
    return is_ascii_alpha(c) || unicode::is_ascii_digit(c);
}
constexpr bool is_c0_control(char32_t c) {
    return c <= 0x1F;
}
constexpr bool is_c0_control_or_space(char32_t c) {
    return c <= 0x20;
}
constexpr bool is_ascii_tab_or_newline(char32_t c) {
    return c == 0x09 || c == 0x0A || c == 0x0D;
}

constexpr char ascii_lowercase(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string ascii_lowercase(std::string_view input);
bool ascii_case_insensitive_equal(std::string_view a, std::string_view b);

// The value of an ASCII hex digit.
constexpr unsigned hex_value(char32_t c) {
    if (unicode::is_ascii_digit(c))
        return static_cast<unsigned>(c - U'0');
    if (c >= U'a' && c <= U'f')
        return static_cast<unsigned>(c - U'a' + 10);
    return static_cast<unsigned>(c - U'A' + 10);
}

// https://url.spec.whatwg.org/#code-point-percent-encode-after-encoding with UTF-8, appending to
// output: the parser encodes one code point at a time, and this avoids a string per code point.
void append_percent_encoded_code_point(std::string& output, char32_t code_point,
                                       PercentEncodeSet set);

} // namespace url::detail
