// https://url.spec.whatwg.org/#percent-encoded-bytes

#include "lib/unicode/ascii.h"
#include "lib/unicode/utf8.h"
#include "lib/url/unicode.h"
#include "lib/url/url.h"

#include <string_view>

namespace url {

namespace {

constexpr std::string_view upper_hex_digits = "0123456789ABCDEF";

void append_percent_encoded_byte(std::string& output, unsigned char byte) {
    // https://url.spec.whatwg.org/#percent-encode
    output.push_back('%');
    output.push_back(upper_hex_digits[byte >> 4]);
    output.push_back(upper_hex_digits[byte & 0xF]);
}

} // namespace

bool in_percent_encode_set(char32_t c, PercentEncodeSet set) {
    // Each set includes the one before it in this chain, as the WHATWG URL Standard defines them;
    // the query sets branch off after the C0 control set.
    // https://url.spec.whatwg.org/#c0-control-percent-encode-set
    if (unicode::is_c0_control(c) || c > 0x7E)
        return true;
    switch (set) {
    case PercentEncodeSet::C0Control:
        return false;
    case PercentEncodeSet::Fragment:
        // https://url.spec.whatwg.org/#fragment-percent-encode-set
        return c == U' ' || c == U'"' || c == U'<' || c == U'>' || c == U'`';
    case PercentEncodeSet::Query:
        // https://url.spec.whatwg.org/#query-percent-encode-set
        return c == U' ' || c == U'"' || c == U'#' || c == U'<' || c == U'>';
    case PercentEncodeSet::SpecialQuery:
        // https://url.spec.whatwg.org/#special-query-percent-encode-set
        return in_percent_encode_set(c, PercentEncodeSet::Query) || c == U'\'';
    case PercentEncodeSet::Path:
        // https://url.spec.whatwg.org/#path-percent-encode-set
        return in_percent_encode_set(c, PercentEncodeSet::Query) || c == U'?' || c == U'^' ||
               c == U'`' || c == U'{' || c == U'}';
    case PercentEncodeSet::Userinfo:
        // https://url.spec.whatwg.org/#userinfo-percent-encode-set
        return in_percent_encode_set(c, PercentEncodeSet::Path) || c == U'/' || c == U':' ||
               c == U';' || c == U'=' || c == U'@' || (c >= U'[' && c <= U'^') || c == U'|';
    case PercentEncodeSet::Component:
        // https://url.spec.whatwg.org/#component-percent-encode-set
        return in_percent_encode_set(c, PercentEncodeSet::Userinfo) || (c >= U'$' && c <= U'&') ||
               c == U'+' || c == U',';
    case PercentEncodeSet::ApplicationXWwwFormUrlencoded:
        // https://url.spec.whatwg.org/#application-x-www-form-urlencoded-percent-encode-set
        return in_percent_encode_set(c, PercentEncodeSet::Component) || c == U'!' ||
               (c >= U'\'' && c <= U')') || c == U'~';
    }
    return true;
}

std::string percent_encode_after_encoding(std::string_view input, PercentEncodeSet set,
                                          SpaceAsPlus space_as_plus) {
    // https://url.spec.whatwg.org/#string-percent-encode-after-encoding
    // Steps 1 to 3: UTF-8 is the only encoding, so encoding the input is making it valid UTF-8.
    std::string encoded = detail::sanitize_utf8(input);
    std::string output;
    output.reserve(encoded.size());
    // 4. For each byte of encodeOutput:
    for (char c : encoded) {
        auto byte = static_cast<unsigned char>(c);
        // 4.1. If spaceAsPlus is true and byte is 0x20 (SP), then append U+002B (+) to output.
        if (space_as_plus == SpaceAsPlus::Yes && byte == 0x20) {
            output.push_back('+');
            continue;
        }
        // 4.2-4.4. Append the byte as is unless its isomorphic code point is in the set.
        if (!in_percent_encode_set(byte, set))
            output.push_back(c);
        else
            append_percent_encoded_byte(output, byte);
    }
    return output;
}

void detail::append_percent_encoded_code_point(std::string& output, char32_t code_point,
                                               PercentEncodeSet set) {
    if (!in_percent_encode_set(code_point, set)) {
        // Only ASCII code points are outside every set, so one byte is the whole encoding.
        output.push_back(static_cast<char>(code_point));
        return;
    }
    std::string encoded;
    unicode::append_utf8(encoded, code_point);
    for (char byte : encoded)
        append_percent_encoded_byte(output, static_cast<unsigned char>(byte));
}

std::string utf8_percent_encode(std::string_view input, PercentEncodeSet set) {
    // https://url.spec.whatwg.org/#string-utf-8-percent-encode
    return percent_encode_after_encoding(input, set, SpaceAsPlus::No);
}

std::string percent_decode(std::string_view input) {
    // https://url.spec.whatwg.org/#percent-decode
    std::string output;
    output.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        char c = input[i];
        // 2.1-2.2. A "%" not followed by two ASCII hex digits is kept as it is.
        if (c != '%' || i + 2 >= input.size() ||
            !unicode::is_ascii_hex_digit(static_cast<unsigned char>(input[i + 1])) ||
            !unicode::is_ascii_hex_digit(static_cast<unsigned char>(input[i + 2]))) {
            output.push_back(c);
            continue;
        }
        // 2.3. Otherwise, the two hex digits after the "%" give the byte.
        output.push_back(static_cast<char>(
            unicode::ascii_hex_digit_value(static_cast<unsigned char>(input[i + 1])) * 16 +
            unicode::ascii_hex_digit_value(static_cast<unsigned char>(input[i + 2]))));
        i += 2;
    }
    return output;
}

} // namespace url
