#pragma once

// ASCII code point classes of the WHATWG Infra Standard
// (https://infra.spec.whatwg.org/#code-points) that lib/url and lib/url_pattern both test for. They
// take char32_t so that a decoded code point and a byte widened from unsigned char are tested
// alike.

namespace unicode {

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

} // namespace unicode
