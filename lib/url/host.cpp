// Hosts of the WHATWG URL Standard: https://url.spec.whatwg.org/#hosts-(domains-and-ip-addresses)

#include "lib/standard_assert/standard_assert.h"
#include "lib/unicode/ascii.h"
#include "lib/url/unicode.h"
#include "lib/url/url.h"
#include "lib/url/uts46.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace url {

namespace {

std::unexpected<ParseError> failure(const char* message) {
    return std::unexpected(ParseError{message});
}

std::vector<std::string_view> strictly_split(std::string_view input, char delimiter) {
    // https://infra.spec.whatwg.org/#strictly-split
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = input.find(delimiter, start);
        if (end == std::string_view::npos) {
            parts.push_back(input.substr(start));
            return parts;
        }
        parts.push_back(input.substr(start, end - start));
        start = end + 1;
    }
}

// Numbers of an IPv4 part can be arbitrarily long; anything above this bound is out of range for
// every use, so the value stops growing there instead of overflowing.
constexpr std::uint64_t ipv4_number_ceiling = std::uint64_t{1} << 40;

// https://url.spec.whatwg.org/#ipv4-number-parser (the validation-error flag is not reported).
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
    // 1. If input is the empty string, then return failure.
    if (input.empty())
        return std::nullopt;
    // 3. Let R be 10.
    unsigned radix = 10;
    // 4. If input contains at least two code points and the first two code points are either
    // "0X" or "0x", then remove the first two code points from input and set R to 16.
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    }
    // 5. Otherwise, if input contains at least two code points and the first code point is
    // U+0030 (0), then remove the first code point from input and set R to 8.
    else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    // 6. If input is the empty string, then return (0, true).
    if (input.empty())
        return 0;
    // 7. If input contains a code point that is not a radix-R digit, then return failure.
    // 8. Let output be the mathematical integer value that is represented by input in radix-R
    // notation.
    std::uint64_t output = 0;
    for (char c : input) {
        auto code_point = static_cast<unsigned char>(c);
        unsigned digit = 0;
        if (radix == 16 && unicode::is_ascii_hex_digit(code_point))
            digit = unicode::ascii_hex_digit_value(code_point);
        else if ((radix == 10 && unicode::is_ascii_digit(code_point)) ||
                 (radix == 8 && code_point >= '0' && code_point <= '7'))
            digit = code_point - unsigned{'0'};
        else
            return std::nullopt;
        output = std::min(output * radix + digit, ipv4_number_ceiling);
    }
    return output;
}

// https://url.spec.whatwg.org/#ends-in-a-number-checker
bool ends_in_a_number(std::string_view input) {
    // 1. Let parts be the result of strictly splitting input on U+002E (.).
    auto parts = strictly_split(input, '.');
    // 2. If the last item in parts is the empty string, then: if parts's size is 1, return false;
    // otherwise remove the last item from parts.
    if (parts.back().empty()) {
        if (parts.size() == 1)
            return false;
        parts.pop_back();
    }
    // 3. Let last be the last item in parts.
    std::string_view last = parts.back();
    // 4. If last is non-empty and contains only ASCII digits, then return true.
    if (!last.empty() && std::ranges::all_of(last, [](char c) {
            return unicode::is_ascii_digit(static_cast<unsigned char>(c));
        }))
        return true;
    // 5. If parsing last as an IPv4 number does not return failure, then return true. This is
    // equivalent to checking that last is "0X" or "0x", followed by zero or more ASCII hex
    // digits.
    // 6. Return false.
    return parse_ipv4_number(last).has_value();
}

// https://url.spec.whatwg.org/#forbidden-host-code-point
bool is_forbidden_host_code_point(char32_t c) {
    switch (c) {
    case 0x00:
    case 0x09:
    case 0x0A:
    case 0x0D:
    case U' ':
    case U'#':
    case U'/':
    case U':':
    case U'<':
    case U'>':
    case U'?':
    case U'@':
    case U'[':
    case U'\\':
    case U']':
    case U'^':
    case U'|':
        return true;
    default:
        return false;
    }
}

// https://url.spec.whatwg.org/#forbidden-domain-code-point
bool is_forbidden_domain_code_point(char32_t c) {
    return is_forbidden_host_code_point(c) || unicode::is_c0_control(c) || c == U'%' || c == 0x7F;
}

// https://url.spec.whatwg.org/#concept-opaque-host-parser
std::expected<Host, ParseError> parse_opaque_host(std::string_view input) {
    // 1. If input contains a forbidden host code point, host-invalid-code-point validation error,
    // return failure. Every forbidden host code point is ASCII, so looking at bytes is enough.
    for (char c : input) {
        if (is_forbidden_host_code_point(static_cast<unsigned char>(c)))
            return failure(
                "host-invalid-code-point: an opaque host contains a forbidden code point");
    }
    // 2-3. Validation errors only.
    // 4. Return the result of running UTF-8 percent-encode on input using the C0 control
    // percent-encode set.
    // An empty result is the empty host, which is a host kind of its own.
    if (input.empty())
        return EmptyHost{};
    return OpaqueHost{utf8_percent_encode(input, PercentEncodeSet::C0Control)};
}

} // namespace

std::expected<std::string, ParseError> domain_to_ascii(std::string_view domain_input,
                                                       BeStrict be_strict) {
    // https://url.spec.whatwg.org/#concept-domain-to-ascii
    std::string domain = detail::sanitize_utf8(domain_input);
    std::string result;
    // 1. If beStrict is false and domain is an ASCII string, this step is equivalent to ASCII
    // lowercasing domain. (Unicode ToASCII with these options only lowercases an ASCII domain,
    // whatever its labels hold: an ASCII "xn--" label is kept as written, even when it is not valid
    // Punycode.)
    if (be_strict == BeStrict::No && unicode::is_ascii(domain)) {
        result = unicode::ascii_lowercase(domain);
    } else {
        // 2. Let result be the result of running Unicode ToASCII with the options above.
        auto converted = detail::uts46_to_ascii(domain, be_strict);
        // 3. If result is a failure value, domain-to-ASCII validation error, return failure.
        if (!converted)
            return std::unexpected(std::move(converted.error()));
        result = std::move(*converted);
    }
    // 4. If result is the empty string, domain-to-ASCII validation error, return failure.
    if (result.empty())
        return failure("domain-to-ASCII: the domain is empty");
    // 5. If beStrict is false: if result contains a forbidden domain code point,
    // domain-invalid-code-point validation error, return failure.
    if (be_strict == BeStrict::No) {
        for (char c : result) {
            if (is_forbidden_domain_code_point(static_cast<unsigned char>(c)))
                return failure("domain-invalid-code-point: the domain contains a forbidden code "
                               "point");
        }
    }
    // 6. Assert: result contains no forbidden domain code points when beStrict is true, because
    // UseSTD3ASCIIRules rejects them.
    STANDARD_ASSERT(be_strict == BeStrict::No || std::ranges::none_of(result, [](char c) {
                        return is_forbidden_domain_code_point(static_cast<unsigned char>(c));
                    }));
    // 7. Return result.
    return result;
}

std::expected<std::uint32_t, ParseError> parse_ipv4(std::string_view input) {
    // https://url.spec.whatwg.org/#concept-ipv4-parser
    // 1. Let parts be the result of strictly splitting input on U+002E (.).
    auto parts = strictly_split(input, '.');
    // 2. If the last item in parts is the empty string: IPv4-empty-part validation error; if
    // parts's size is greater than 1, then remove the last item from parts.
    if (parts.back().empty() && parts.size() > 1)
        parts.pop_back();
    // 3. If parts's size is greater than 4, IPv4-too-many-parts validation error, return failure.
    if (parts.size() > 4)
        return failure("IPv4-too-many-parts: an IPv4 address has more than four parts");
    // 4. Let numbers be an empty list.
    std::vector<std::uint64_t> numbers;
    // 5. For each part of parts: parse it as an IPv4 number; on failure, IPv4-non-numeric-part
    // validation error, return failure.
    for (std::string_view part : parts) {
        auto number = parse_ipv4_number(part);
        if (!number)
            return failure("IPv4-non-numeric-part: an IPv4 address part is not a number");
        numbers.push_back(*number);
    }
    // 6. If any item in numbers is greater than 255, IPv4-out-of-range-part validation error.
    // 7. If any but the last item in numbers is greater than 255, then return failure.
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255)
            return failure("IPv4-out-of-range-part: an IPv4 address part is greater than 255");
    }
    // 8. If the last item in numbers is greater than or equal to 256^(5 − numbers's size),
    // then return failure.
    std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit)
        return failure("IPv4-out-of-range-part: the last IPv4 address part is too large");
    // 9. Let ipv4 be the last item in numbers.
    std::uint64_t ipv4 = numbers.back();
    // 10-11. Add every other number, shifted into its byte.
    for (std::size_t counter = 0; counter + 1 < numbers.size(); ++counter)
        ipv4 += numbers[counter] << (8 * (3 - counter));
    // 12. Return ipv4.
    return static_cast<std::uint32_t>(ipv4);
}

std::expected<IPv6Address, ParseError> parse_ipv6(std::string_view input) {
    // https://url.spec.whatwg.org/#concept-ipv6-parser
    // Every code point this parser accepts is ASCII, so it reads bytes: a non-ASCII byte fails
    // exactly where a non-ASCII code point would.
    // 1. Let address be a new IPv6 address whose IPv6 pieces are all 0.
    IPv6Address address;
    // 2. Let pieceIndex be 0.
    std::size_t piece_index = 0;
    // 3. Let compress be null.
    std::optional<std::size_t> compress;
    // 4. Let pointer be a pointer for input.
    std::size_t pointer = 0;
    auto c = [&]() -> char32_t {
        return pointer < input.size() ? static_cast<unsigned char>(input[pointer]) : 0xFFFFFFFF;
    };
    constexpr char32_t eof = 0xFFFFFFFF;
    auto remaining_starts_with = [&](char expected) {
        return pointer + 1 < input.size() && input[pointer + 1] == expected;
    };
    // 5. If c is U+003A (:), then:
    if (c() == U':') {
        // 5.1. If remaining does not start with U+003A (:), IPv6-invalid-compression validation
        // error, return failure.
        if (!remaining_starts_with(':'))
            return failure("IPv6-invalid-compression: an IPv6 address starts with a single \":\"");
        // 5.2-5.4.
        pointer += 2;
        ++piece_index;
        compress = piece_index;
    }
    // 6. While c is not the EOF code point:
    while (c() != eof) {
        // 6.1. If pieceIndex is 8, IPv6-too-many-pieces validation error, return failure.
        if (piece_index == 8)
            return failure("IPv6-too-many-pieces: an IPv6 address has more than eight pieces");
        // 6.2. If c is U+003A (:), then:
        if (c() == U':') {
            // 6.2.1. If compress is non-null, IPv6-multiple-compression validation error, return
            // failure.
            if (compress)
                return failure("IPv6-multiple-compression: an IPv6 address has more than one "
                               "\"::\"");
            // 6.2.2. Increase pointer and pieceIndex by 1, set compress to pieceIndex, and then
            // continue.
            ++pointer;
            ++piece_index;
            compress = piece_index;
            continue;
        }
        // 6.3. Let value and length be 0.
        unsigned value = 0;
        std::size_t length = 0;
        // 6.4. While length is less than 4 and c is an ASCII hex digit, set value to value × 0x10
        // + c interpreted as hexadecimal number, and increase pointer and length by 1.
        while (length < 4 && unicode::is_ascii_hex_digit(c())) {
            value = value * 0x10 + unicode::ascii_hex_digit_value(c());
            ++pointer;
            ++length;
        }
        // 6.5. If c is U+002E (.), then:
        if (c() == U'.') {
            // 6.5.1. If length is 0, IPv4-in-IPv6-invalid-code-point validation error, return
            // failure.
            if (length == 0)
                return failure("IPv4-in-IPv6-invalid-code-point: an embedded IPv4 address part "
                               "is empty");
            // 6.5.2. Decrease pointer by length.
            pointer -= length;
            // 6.5.3. If pieceIndex is greater than 6, IPv4-in-IPv6-too-many-pieces validation
            // error, return failure.
            if (piece_index > 6)
                return failure("IPv4-in-IPv6-too-many-pieces: an embedded IPv4 address does not "
                               "fit in the IPv6 address");
            // 6.5.4. Let numbersSeen be 0.
            int numbers_seen = 0;
            // 6.5.5. While c is not the EOF code point:
            while (c() != eof) {
                // 6.5.5.1. Let ipv4Piece be null.
                std::optional<unsigned> ipv4_piece;
                // 6.5.5.2. If numbersSeen is greater than 0, then: if c is a U+002E (.) and
                // numbersSeen is less than 4, then increase pointer by 1; otherwise,
                // IPv4-in-IPv6-invalid-code-point validation error, return failure.
                if (numbers_seen > 0) {
                    if (c() == U'.' && numbers_seen < 4)
                        ++pointer;
                    else
                        return failure("IPv4-in-IPv6-invalid-code-point: an embedded IPv4 "
                                       "address has an unexpected code point");
                }
                // 6.5.5.3. If c is not an ASCII digit, IPv4-in-IPv6-invalid-code-point
                // validation error, return failure.
                if (!unicode::is_ascii_digit(c()))
                    return failure("IPv4-in-IPv6-invalid-code-point: an embedded IPv4 address "
                                   "part is not a number");
                // 6.5.5.4. While c is an ASCII digit:
                while (unicode::is_ascii_digit(c())) {
                    // 6.5.5.4.1. Let number be c interpreted as decimal number.
                    auto number = static_cast<unsigned>(c() - U'0');
                    // 6.5.5.4.2. If ipv4Piece is null, then set ipv4Piece to number. Otherwise,
                    // if ipv4Piece is 0, IPv4-in-IPv6-invalid-code-point validation error,
                    // return failure. Otherwise, set ipv4Piece to ipv4Piece × 10 + number.
                    if (!ipv4_piece)
                        ipv4_piece = number;
                    else if (*ipv4_piece == 0)
                        return failure("IPv4-in-IPv6-invalid-code-point: an embedded IPv4 "
                                       "address part has a leading zero");
                    else
                        ipv4_piece = *ipv4_piece * 10 + number;
                    // 6.5.5.4.3. If ipv4Piece is greater than 255,
                    // IPv4-in-IPv6-out-of-range-part validation error, return failure.
                    if (*ipv4_piece > 255)
                        return failure("IPv4-in-IPv6-out-of-range-part: an embedded IPv4 "
                                       "address part is greater than 255");
                    // 6.5.5.4.4. Increase pointer by 1.
                    ++pointer;
                }
                // 6.5.5.5. Set address[pieceIndex] to address[pieceIndex] × 0x100 + ipv4Piece.
                address.pieces[piece_index] =
                    static_cast<std::uint16_t>(address.pieces[piece_index] * 0x100 + *ipv4_piece);
                // 6.5.5.6. Increase numbersSeen by 1.
                ++numbers_seen;
                // 6.5.5.7. If numbersSeen is 2 or 4, then increase pieceIndex by 1.
                if (numbers_seen == 2 || numbers_seen == 4)
                    ++piece_index;
            }
            // 6.5.6. If numbersSeen is not 4, IPv4-in-IPv6-too-few-parts validation error,
            // return failure.
            if (numbers_seen != 4)
                return failure("IPv4-in-IPv6-too-few-parts: an embedded IPv4 address has fewer "
                               "than four parts");
            // 6.5.7. Break.
            break;
        }
        // 6.6. Otherwise, if c is U+003A (:): increase pointer by 1; if c is the EOF code point,
        // IPv6-invalid-code-point validation error, return failure.
        if (c() == U':') {
            ++pointer;
            if (c() == eof)
                return failure("IPv6-invalid-code-point: an IPv6 address ends with a single "
                               "\":\"");
        }
        // 6.7. Otherwise, if c is not the EOF code point, IPv6-invalid-code-point validation
        // error, return failure.
        else if (c() != eof) {
            return failure("IPv6-invalid-code-point: an IPv6 address contains an unexpected code "
                           "point");
        }
        // 6.8. Set address[pieceIndex] to value.
        address.pieces[piece_index] = static_cast<std::uint16_t>(value);
        // 6.9. Increase pieceIndex by 1.
        ++piece_index;
    }
    // 7. If compress is non-null, then:
    if (compress) {
        // 7.1. Let swaps be pieceIndex − compress.
        std::size_t swaps = piece_index - *compress;
        // 7.2. Set pieceIndex to 7.
        piece_index = 7;
        // 7.3. While pieceIndex is not 0 and swaps is greater than 0, swap address[pieceIndex]
        // with address[compress + swaps − 1], and then decrease both pieceIndex and swaps by 1.
        while (piece_index != 0 && swaps > 0) {
            std::swap(address.pieces[piece_index], address.pieces[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    }
    // 8. Otherwise, if compress is null and pieceIndex is not 8, IPv6-too-few-pieces validation
    // error, return failure.
    else if (piece_index != 8) {
        return failure("IPv6-too-few-pieces: an IPv6 address has fewer than eight pieces");
    }
    // 9. Return address.
    return address;
}

std::expected<Host, ParseError> parse_host(std::string_view input, IsOpaque is_opaque) {
    // https://url.spec.whatwg.org/#concept-host-parser
    // 1. If input starts with U+005B ([), then:
    if (!input.empty() && input.front() == '[') {
        // 1.1. If input does not end with U+005D (]), IPv6-unclosed validation error, return
        // failure.
        if (input.size() < 2 || input.back() != ']')
            return failure("IPv6-unclosed: an IPv6 address is missing its closing \"]\"");
        // 1.2. Return the result of IPv6 parsing input with its leading U+005B ([) and trailing
        // U+005D (]) removed.
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address)
            return std::unexpected(address.error());
        return *address;
    }
    // 2. If isOpaque is true, then return the result of opaque-host parsing input.
    if (is_opaque == IsOpaque::Yes)
        return parse_opaque_host(input);
    // 3. Assert: input is not the empty string. Callers never pass one; a direct call gets the
    // same failure domain to ASCII gives.
    if (input.empty())
        return failure("domain-to-ASCII: the domain is empty");
    // 4. Let domain be the result of running UTF-8 decode without BOM on the percent-decoding of
    // input. (domain_to_ascii makes its input valid UTF-8, which is that decoding.)
    std::string domain = percent_decode(input);
    // 5. Let asciiDomain be the result of running domain to ASCII with domain and false.
    // 6. If asciiDomain is failure, then return failure.
    auto ascii_domain = domain_to_ascii(domain, BeStrict::No);
    if (!ascii_domain)
        return std::unexpected(ascii_domain.error());
    // 7. If asciiDomain ends in a number, then return the result of IPv4 parsing asciiDomain.
    if (ends_in_a_number(*ascii_domain)) {
        auto address = parse_ipv4(*ascii_domain);
        if (!address)
            return std::unexpected(address.error());
        return *address;
    }
    // 8. Return asciiDomain.
    return std::move(*ascii_domain);
}

std::string serialize_ipv4(std::uint32_t address) {
    // https://url.spec.whatwg.org/#concept-ipv4-serializer
    std::string output;
    for (int shift = 24; shift >= 0; shift -= 8) {
        output += std::to_string((address >> shift) & 0xFF);
        if (shift != 0)
            output.push_back('.');
    }
    return output;
}

std::string serialize_ipv6(const IPv6Address& address) {
    // https://url.spec.whatwg.org/#concept-ipv6-serializer
    // 2. Let compress be an index to the first IPv6 piece in the first longest sequences of
    // address's IPv6 pieces that are 0. 3. If there is no sequence of address's IPv6 pieces that
    // are 0 that is longer than 1, then set compress to null.
    std::optional<std::size_t> compress;
    std::size_t longest = 1;
    for (std::size_t start = 0; start < 8;) {
        if (address.pieces[start] != 0) {
            ++start;
            continue;
        }
        std::size_t end = start;
        while (end < 8 && address.pieces[end] == 0)
            ++end;
        if (end - start > longest) {
            longest = end - start;
            compress = start;
        }
        start = end;
    }
    std::string output;
    // 4. Let ignore0 be false.
    bool ignore0 = false;
    // 5. For each pieceIndex in the range 0 to 7, inclusive:
    for (std::size_t piece_index = 0; piece_index < 8; ++piece_index) {
        // 5.1. If ignore0 is true and address[pieceIndex] is 0, then continue.
        if (ignore0 && address.pieces[piece_index] == 0)
            continue;
        // 5.2. Otherwise, if ignore0 is true, set ignore0 to false.
        ignore0 = false;
        // 5.3. If compress is pieceIndex, then append "::" if pieceIndex is 0 and ":"
        // otherwise, set ignore0 to true, and continue.
        if (compress == piece_index) {
            output += piece_index == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        // 5.4. Append address[pieceIndex], represented as the shortest possible lowercase
        // hexadecimal number, to output.
        constexpr char hex_digits[] = "0123456789abcdef";
        std::uint16_t piece = address.pieces[piece_index];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            unsigned digit = (unsigned{piece} >> shift) & 0xFu;
            if (digit != 0 || started || shift == 0) {
                output.push_back(hex_digits[digit]);
                started = true;
            }
        }
        // 5.5. If pieceIndex is not 7, then append U+003A (:) to output.
        if (piece_index != 7)
            output.push_back(':');
    }
    return output;
}

std::string serialize_host(const Host& host) {
    // https://url.spec.whatwg.org/#concept-host-serializer
    struct Serializer {
        // 1. If host is an IPv4 address, return the result of running the IPv4 serializer.
        std::string operator()(std::uint32_t address) const { return serialize_ipv4(address); }
        // 2. Otherwise, if host is an IPv6 address, return "[", the IPv6 serialization, "]".
        std::string operator()(const IPv6Address& address) const {
            std::string output = "[";
            output += serialize_ipv6(address);
            output.push_back(']');
            return output;
        }
        // 3. Otherwise, host is a domain, opaque host, or empty host, return host.
        std::string operator()(const std::string& domain) const { return domain; }
        std::string operator()(const OpaqueHost& opaque) const { return opaque.value; }
        std::string operator()(const EmptyHost&) const { return {}; }
    };
    return std::visit(Serializer{}, host);
}

} // namespace url
