#include "lib/url_pattern/unicode.h"

#include <cstdint>
#include <unicode/uchar.h>

namespace url_pattern::detail {

std::u32string decode_utf8(std::string_view input) {
    std::u32string output;
    output.reserve(input.size());
    std::size_t index = 0;
    auto const byte_at = [&](std::size_t at) { return static_cast<std::uint8_t>(input[at]); };
    while (index < input.size()) {
        std::uint8_t const lead = byte_at(index);
        if (lead < 0x80) {
            output.push_back(lead);
            ++index;
            continue;
        }
        std::size_t length = 0;
        char32_t value = 0;
        char32_t minimum = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            value = lead & 0x1Fu;
            minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0Fu;
            minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07u;
            minimum = 0x10000;
        }
        bool well_formed = length != 0 && index + length <= input.size();
        for (std::size_t i = 1; well_formed && i < length; ++i) {
            std::uint8_t const continuation = byte_at(index + i);
            if ((continuation & 0xC0u) != 0x80u)
                well_formed = false;
            else
                value = (value << 6u) | (continuation & 0x3Fu);
        }
        if (well_formed &&
            (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)))
            well_formed = false;
        if (!well_formed) {
            output.push_back(U'\uFFFD');
            ++index;
            continue;
        }
        output.push_back(value);
        index += length;
    }
    return output;
}

void append_utf8(std::string& output, char32_t code_point) {
    auto const push = [&](std::uint32_t byte) { output.push_back(static_cast<char>(byte)); };
    std::uint32_t const value = code_point;
    if (value < 0x80) {
        push(value);
    } else if (value < 0x800) {
        push(0xC0u | (value >> 6u));
        push(0x80u | (value & 0x3Fu));
    } else if (value < 0x10000) {
        push(0xE0u | (value >> 12u));
        push(0x80u | ((value >> 6u) & 0x3Fu));
        push(0x80u | (value & 0x3Fu));
    } else {
        push(0xF0u | (value >> 18u));
        push(0x80u | ((value >> 12u) & 0x3Fu));
        push(0x80u | ((value >> 6u) & 0x3Fu));
        push(0x80u | (value & 0x3Fu));
    }
}

std::string encode_utf8(std::u32string_view input) {
    std::string output;
    output.reserve(input.size());
    for (char32_t const code_point : input)
        append_utf8(output, code_point);
    return output;
}

bool is_identifier_start(char32_t code_point) {
    if (code_point == U'$' || code_point == U'_')
        return true;
    return u_hasBinaryProperty(static_cast<UChar32>(code_point), UCHAR_ID_START) != 0;
}

bool is_identifier_part(char32_t code_point) {
    if (code_point == U'$' || code_point == U'\u200C' || code_point == U'\u200D')
        return true;
    return u_hasBinaryProperty(static_cast<UChar32>(code_point), UCHAR_ID_CONTINUE) != 0;
}

// https://urlpattern.spec.whatwg.org/#is-a-valid-name-code-point
bool is_valid_name_code_point(char32_t code_point, FirstCodePoint first) {
    // 1. If first is true return the result of checking if code point is contained in the
    //    IdentifierStart set of code points.
    if (first == FirstCodePoint::Yes)
        return is_identifier_start(code_point);
    // 2. Otherwise return the result of checking if code point is contained in the IdentifierPart
    //    set of code points.
    return is_identifier_part(code_point);
}

bool is_ascii(char32_t code_point) {
    return code_point <= 0x7F;
}

bool is_ascii_digit(char32_t code_point) {
    return code_point >= U'0' && code_point <= U'9';
}

bool is_ascii_hex_digit(char32_t code_point) {
    return is_ascii_digit(code_point) || (code_point >= U'a' && code_point <= U'f') ||
           (code_point >= U'A' && code_point <= U'F');
}

} // namespace url_pattern::detail
