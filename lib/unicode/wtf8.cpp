#include "lib/unicode/wtf8.h"

#include "lib/unicode/utf8.h"

#include <cstdint>

namespace unicode {

namespace {

enum class Surrogates { Allowed, Refused };

constexpr bool is_surrogate(char32_t code_point) {
    return code_point >= 0xD800 && code_point <= 0xDFFF;
}

// Reads the code point that starts at index and moves index past it; nothing, with index past
// the first byte, when no well-formed sequence starts there. With Surrogates::Allowed the
// three-byte forms of U+D800 to U+DFFF are read as WTF-8 reads them; otherwise they are
// ill-formed, as in UTF-8.
std::optional<char32_t> read_code_point(std::string_view bytes, std::size_t& index,
                                        Surrogates surrogates) {
    const auto byte_at = [&](std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); };
    const std::uint8_t first = byte_at(index);
    ++index;
    if (first <= 0x7F) {
        return first;
    }
    // The length of the sequence, its first byte's payload, and the smallest code point that
    // needs that length (anything below is an overlong form).
    std::size_t length = 0;
    char32_t code_point = 0;
    char32_t smallest = 0;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
        code_point = first & 0x1Fu;
        smallest = 0x80;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        code_point = first & 0x0Fu;
        smallest = 0x800;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        code_point = first & 0x07u;
        smallest = 0x10000;
    } else {
        return std::nullopt;
    }
    if (bytes.size() - (index - 1) < length) {
        return std::nullopt;
    }
    for (std::size_t at = index; at < index + length - 1; ++at) {
        const std::uint8_t next = byte_at(at);
        if ((next & 0xC0u) != 0x80u) {
            return std::nullopt;
        }
        code_point = (code_point << 6) | (next & 0x3Fu);
    }
    if (code_point < smallest || code_point > 0x10FFFF ||
        (surrogates == Surrogates::Refused && is_surrogate(code_point))) {
        return std::nullopt;
    }
    index += length - 1;
    return code_point;
}

// Appends the code point as WTF-8 writes it: as UTF-8, and a surrogate as the three bytes its
// value gives, where UTF-8 itself has no form for it.
void append_wtf8(std::string& output, char32_t code_point) {
    if (!is_surrogate(code_point)) {
        append_utf8(output, code_point);
        return;
    }
    const std::uint32_t value = code_point;
    output.push_back(static_cast<char>(0xE0u | (value >> 12)));
    output.push_back(static_cast<char>(0x80u | ((value >> 6) & 0x3Fu)));
    output.push_back(static_cast<char>(0x80u | (value & 0x3Fu)));
}

std::optional<char32_t> hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<char32_t>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<char32_t>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<char32_t>(c - 'A' + 10);
    }
    return std::nullopt;
}

// The four hex digits of a \u escape that starts at index (at the backslash); moves index past
// them.
std::optional<char32_t> read_unicode_escape(std::string_view json, std::size_t& index) {
    if (json.size() - index < 6 || json[index] != '\\' || json[index + 1] != 'u') {
        return std::nullopt;
    }
    char32_t value = 0;
    for (std::size_t at = index + 2; at < index + 6; ++at) {
        const auto digit = hex_value(json[at]);
        if (!digit) {
            return std::nullopt;
        }
        value = (value << 4) | *digit;
    }
    index += 6;
    return value;
}

void append_hex_escape(std::string& output, char32_t code_point) {
    static constexpr char digits[] = "0123456789abcdef";
    output += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        output.push_back(digits[(code_point >> shift) & 0xFu]);
    }
}

} // namespace

std::optional<std::string> json_string_to_wtf8(std::string_view json) {
    // string = quotation-mark *char quotation-mark
    if (json.size() < 2 || json.front() != '"' || json.back() != '"') {
        return std::nullopt;
    }
    const std::string_view body = json.substr(1, json.size() - 2);
    std::string output;
    output.reserve(body.size());
    std::size_t index = 0;
    while (index < body.size()) {
        const char c = body[index];
        if (c == '"') {
            // A quotation mark that is not escaped ends the string before the text does.
            return std::nullopt;
        }
        if (c != '\\') {
            // unescaped = %x20-21 / %x23-5B / %x5D-10FFFF, as well-formed UTF-8.
            if (static_cast<std::uint8_t>(c) < 0x20) {
                return std::nullopt;
            }
            const auto code_point = read_code_point(body, index, Surrogates::Refused);
            if (!code_point) {
                return std::nullopt;
            }
            append_utf8(output, *code_point);
            continue;
        }
        if (index + 1 >= body.size()) {
            return std::nullopt;
        }
        const char escaped = body[index + 1];
        if (escaped != 'u') {
            char meaning = 0;
            switch (escaped) {
            case '"':
            case '\\':
            case '/':
                meaning = escaped;
                break;
            case 'b':
                meaning = '\b';
                break;
            case 'f':
                meaning = '\f';
                break;
            case 'n':
                meaning = '\n';
                break;
            case 'r':
                meaning = '\r';
                break;
            case 't':
                meaning = '\t';
                break;
            default:
                return std::nullopt;
            }
            output.push_back(meaning);
            index += 2;
            continue;
        }
        const auto unit = read_unicode_escape(body, index);
        if (!unit) {
            return std::nullopt;
        }
        // A high surrogate followed at once by an escaped low surrogate is one code point;
        // any other surrogate stands alone.
        if (*unit >= 0xD800 && *unit <= 0xDBFF) {
            std::size_t after = index;
            const auto low = read_unicode_escape(body, after);
            if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                append_utf8(output, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
                index = after;
                continue;
            }
        }
        append_wtf8(output, *unit);
    }
    return output;
}

bool is_well_formed_utf8(std::string_view bytes) {
    std::size_t index = 0;
    while (index < bytes.size()) {
        if (!read_code_point(bytes, index, Surrogates::Refused)) {
            return false;
        }
    }
    return true;
}

std::string escape_as_json(std::string_view wtf8) {
    // https://tc39.es/ecma262/#sec-quotejsonstring, steps 2 and 3, for each code point C of
    // the string (a lone surrogate is a code point of its own there too):
    std::string output;
    output.reserve(wtf8.size());
    std::size_t index = 0;
    while (index < wtf8.size()) {
        const auto code_point = read_code_point(wtf8, index, Surrogates::Allowed);
        if (!code_point) {
            append_utf8(output, replacement_character);
            continue;
        }
        const char32_t c = *code_point;
        switch (c) {
        // a. If the Table 75 lists C as a code unit value, append the escape sequence in the
        //    Escape Sequence column.
        case U'\b':
            output += "\\b";
            continue;
        case U'\t':
            output += "\\t";
            continue;
        case U'\n':
            output += "\\n";
            continue;
        case U'\f':
            output += "\\f";
            continue;
        case U'\r':
            output += "\\r";
            continue;
        case U'"':
            output += "\\\"";
            continue;
        case U'\\':
            output += "\\\\";
            continue;
        default:
            break;
        }
        // b. Else if C has a numeric value less than 0x0020 (SPACE) or C is a leading or
        //    trailing surrogate, append UnicodeEscape(the numeric value of C).
        if (c < 0x20 || is_surrogate(c)) {
            append_hex_escape(output, c);
            continue;
        }
        // c. Else, append UTF16EncodeCodePoint(C): here, its UTF-8.
        append_utf8(output, c);
    }
    return output;
}

} // namespace unicode
