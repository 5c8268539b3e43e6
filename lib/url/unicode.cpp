#include "lib/url/unicode.h"

#include <cstdint>

namespace url::detail {

std::u32string decode_utf8(std::string_view input) {
    // https://encoding.spec.whatwg.org/#utf-8-decoder
    std::u32string output;
    output.reserve(input.size());
    char32_t code_point = 0;
    int bytes_needed = 0;
    int bytes_seen = 0;
    std::uint8_t lower_boundary = 0x80;
    std::uint8_t upper_boundary = 0xBF;
    std::size_t index = 0;
    while (index < input.size()) {
        auto byte = static_cast<std::uint8_t>(input[index]);
        if (bytes_needed == 0) {
            ++index;
            if (byte <= 0x7F) {
                output.push_back(byte);
            } else if (byte >= 0xC2 && byte <= 0xDF) {
                bytes_needed = 1;
                code_point = byte & 0x1Fu;
            } else if (byte >= 0xE0 && byte <= 0xEF) {
                if (byte == 0xE0)
                    lower_boundary = 0xA0;
                if (byte == 0xED)
                    upper_boundary = 0x9F;
                bytes_needed = 2;
                code_point = byte & 0xFu;
            } else if (byte >= 0xF0 && byte <= 0xF4) {
                if (byte == 0xF0)
                    lower_boundary = 0x90;
                if (byte == 0xF4)
                    upper_boundary = 0x8F;
                bytes_needed = 3;
                code_point = byte & 0x7u;
            } else {
                output.push_back(replacement_character);
            }
            continue;
        }
        if (byte < lower_boundary || byte > upper_boundary) {
            // The byte is not consumed: it starts the next sequence, as the decoder's
            // "restore byte to the stream" step says.
            code_point = 0;
            bytes_needed = 0;
            bytes_seen = 0;
            lower_boundary = 0x80;
            upper_boundary = 0xBF;
            output.push_back(replacement_character);
            continue;
        }
        ++index;
        lower_boundary = 0x80;
        upper_boundary = 0xBF;
        code_point = (code_point << 6) | (byte & 0x3Fu);
        ++bytes_seen;
        if (bytes_seen != bytes_needed)
            continue;
        output.push_back(code_point);
        code_point = 0;
        bytes_needed = 0;
        bytes_seen = 0;
    }
    if (bytes_needed != 0)
        output.push_back(replacement_character);
    return output;
}

std::string sanitize_utf8(std::string_view input) {
    bool ascii = true;
    for (char c : input) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return std::string(input);
    return encode_utf8(decode_utf8(input));
}

void append_utf8(std::string& output, char32_t code_point) {
    if (code_point < 0x80) {
        output.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        output.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        output.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        output.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        output.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        output.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        output.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        output.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        output.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        output.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

std::string encode_utf8(std::u32string_view input) {
    std::string output;
    output.reserve(input.size());
    for (char32_t c : input)
        append_utf8(output, c);
    return output;
}

std::string ascii_lowercase(std::string_view input) {
    std::string output(input);
    for (char& c : output)
        c = ascii_lowercase(c);
    return output;
}

bool ascii_case_insensitive_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lowercase(a[i]) != ascii_lowercase(b[i]))
            return false;
    }
    return true;
}

} // namespace url::detail
