// Behaviour of lib/unicode/utf8.h: the Encoding Standard's UTF-8 decoder with one U+FFFD for each
// maximal subpart of an ill-formed sequence, and the UTF-8 encoder.

#include "lib/unicode/utf8.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace {

using namespace std::literals;

// "61 F1 80" for the bytes of a string, so that a failing case names its input.
std::string describe_bytes(std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (char const c : bytes) {
        auto const byte = static_cast<unsigned char>(c);
        if (!text.empty())
            text.push_back(' ');
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0xF]);
    }
    return text;
}

// "U+0061 U+FFFD" for code points, so that a mismatch shows which code point differs.
std::string describe_code_points(std::u32string_view code_points) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (char32_t const code_point : code_points) {
        if (!text.empty())
            text.push_back(' ');
        text += "U+";
        std::string hex;
        for (auto value = static_cast<std::uint32_t>(code_point); value != 0 || hex.size() < 4;
             value >>= 4)
            hex.insert(hex.begin(), digits[value & 0xF]);
        text += hex;
    }
    return text;
}

struct DecodeCase {
    std::string_view bytes;
    std::u32string_view code_points;
};

void expect_decodes(const DecodeCase& entry) {
    SCOPED_TRACE(describe_bytes(entry.bytes));
    EXPECT_EQ(describe_code_points(unicode::decode_utf8(entry.bytes)),
              describe_code_points(entry.code_points));
}

TEST(Utf8Decode, WellFormedSequencesGiveTheirCodePoints) {
    const DecodeCase cases[] = {
        {""sv, U""sv},
        {"a/b"sv, U"a/b"sv},
        // A NUL byte is a code point like any other; it does not end the input.
        {"a\x00z"sv, U"a\U00000000z"sv},
        // The first and last code point of each sequence length.
        {"\x7F"sv, U"\U0000007F"sv},
        {"\xC2\x80"sv, U"\U00000080"sv},
        {"\xDF\xBF"sv, U"\U000007FF"sv},
        {"\xE0\xA0\x80"sv, U"\U00000800"sv},
        {"\xEF\xBF\xBF"sv, U"\U0000FFFF"sv},
        {"\xF0\x90\x80\x80"sv, U"\U00010000"sv},
        {"\xF4\x8F\xBF\xBF"sv, U"\U0010FFFF"sv},
        // The scalar values on either side of the surrogates, which 0xED's narrower range must
        // still let through.
        {"\xED\x9F\xBF"sv, U"\U0000D7FF"sv},
        {"\xEE\x80\x80"sv, U"\U0000E000"sv},
        {"\xE2\x82\xAC"sv, U"\u20AC"sv},
        {"h\xC3\xA9llo \xF0\x9F\x98\x80"sv, U"h\u00E9llo \U0001F600"sv},
        // Decoding keeps a byte order mark: URL and pattern strings carry U+FEFF as written.
        {"\xEF\xBB\xBF"
         "a"sv,
         U"\uFEFFa"sv},
    };
    for (const DecodeCase& entry : cases)
        expect_decodes(entry);
}

// The examples the Unicode Standard gives of U+FFFD substitution of maximal subparts, the practice
// the Encoding Standard's UTF-8 decoder follows, then the same kinds of fault one at a time.
TEST(Utf8Decode, EachMaximalSubpartBecomesOneReplacementCharacter) {
    const DecodeCase cases[] = {
        // Truncated sequences and stray continuation bytes between ASCII letters.
        {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64"sv,
         U"\u0061\uFFFD\uFFFD\uFFFD\u0062\uFFFD\u0063\uFFFD\uFFFD\u0064"sv},
        // Overlong forms: C0 and C1 never start a sequence, and E0 80 and F0 81 stop at their
        // second byte, so every byte is a subpart of its own.
        {"\xC0\xAF\xE0\x80\xBF\xF0\x81\x82\x41"sv,
         U"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\u0041"sv},
        // Surrogates: after ED, A0 to BF is out of range, so ED is a subpart on its own.
        {"\xED\xA0\x80\xED\xBF\xBF\xED\xAF\x41"sv,
         U"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\u0041"sv},
        // Above U+10FFFF: after F4, 90 is out of range; FF never starts a sequence.
        {"\xF4\x91\x92\x93\xFF\x41\x80\xBF\x42"sv,
         U"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\u0041\uFFFD\uFFFD\u0042"sv},
        // Truncated sequences that follow each other: each is one subpart.
        {"\xE1\x80\xE2\xF0\x91\x92\xF1\xBF\x41"sv, U"\uFFFD\uFFFD\uFFFD\uFFFD\u0041"sv},

        // Overlong forms of "/" and of U+0000, U+07FF and U+FFFF.
        {"\xC0\x80"sv, U"\uFFFD\uFFFD"sv},
        {"\xC1\xBF"sv, U"\uFFFD\uFFFD"sv},
        {"\xE0\x80\xAF"sv, U"\uFFFD\uFFFD\uFFFD"sv},
        {"\xE0\x9F\xBF"sv, U"\uFFFD\uFFFD\uFFFD"sv},
        {"\xF0\x80\x80\xAF"sv, U"\uFFFD\uFFFD\uFFFD\uFFFD"sv},
        {"\xF0\x8F\xBF\xBF"sv, U"\uFFFD\uFFFD\uFFFD\uFFFD"sv},
        // The first and last surrogate.
        {"\xED\xA0\x80"sv, U"\uFFFD\uFFFD\uFFFD"sv},
        {"\xED\xBF\xBF"sv, U"\uFFFD\uFFFD\uFFFD"sv},
        // U+110000, just past the last code point.
        {"\xF4\x90\x80\x80"sv, U"\uFFFD\uFFFD\uFFFD\uFFFD"sv},
        // A sequence cut short by the end of the input is one subpart, however far it got.
        {"\xC3"sv, U"\uFFFD"sv},
        {"\xE2\x82"sv, U"\uFFFD"sv},
        {"\xF0\x9F\x98"sv, U"\uFFFD"sv},
        {"x\xF0\x9F"sv, U"x\uFFFD"sv},
        // The byte that cuts a sequence short is read again and starts the next one.
        {"\xE2\x41"sv, U"\uFFFDA"sv},
        {"\xE2\x82\xE2\x82\xAC"sv, U"\uFFFD\u20AC"sv},
        {"\xF0\x9F\x98\xC3\xA9"sv, U"\uFFFD\u00E9"sv},
        {"\xC3\xC3\xA9"sv, U"\uFFFD\u00E9"sv},
        // Continuation bytes with nothing to continue.
        {"\x80"sv, U"\uFFFD"sv},
        {"\xBF\xBF"sv, U"\uFFFD\uFFFD"sv},
        {"\xC3\xA9\xA9"sv, U"\u00E9\uFFFD"sv},
        // F5 to FF never start a sequence, and take no continuation byte with them.
        {"\xF5"sv, U"\uFFFD"sv},
        {"\xF7\xBF\xBF\xBF"sv, U"\uFFFD\uFFFD\uFFFD\uFFFD"sv},
        {"\xF8\x88\x80\x80\x80"sv, U"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"sv},
        {"\xFC\x84\x80\x80\x80\x80"sv, U"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"sv},
        {"\xFE\xFF"sv, U"\uFFFD\uFFFD"sv},
    };
    for (const DecodeCase& entry : cases)
        expect_decodes(entry);
}

// The well-formed UTF-8 byte sequences as the Unicode Standard tabulates them: a range for the
// first byte, and the range each following byte must be in.
struct ByteRange {
    std::uint8_t low;
    std::uint8_t high;
    bool contains(std::uint8_t byte) const { return byte >= low && byte <= high; }
};
struct WellFormedRow {
    ByteRange first;
    std::size_t length;
    std::array<ByteRange, 3> rest;
};
constexpr ByteRange any_continuation{0x80, 0xBF};
constexpr WellFormedRow well_formed_rows[] = {
    {{0x00, 0x7F}, 1, {}},
    {{0xC2, 0xDF}, 2, {any_continuation}},
    {{0xE0, 0xE0}, 3, {ByteRange{0xA0, 0xBF}, any_continuation}},
    {{0xE1, 0xEC}, 3, {any_continuation, any_continuation}},
    {{0xED, 0xED}, 3, {ByteRange{0x80, 0x9F}, any_continuation}},
    {{0xEE, 0xEF}, 3, {any_continuation, any_continuation}},
    {{0xF0, 0xF0}, 4, {ByteRange{0x90, 0xBF}, any_continuation, any_continuation}},
    {{0xF1, 0xF3}, 4, {any_continuation, any_continuation, any_continuation}},
    {{0xF4, 0xF4}, 4, {ByteRange{0x80, 0x8F}, any_continuation, any_continuation}},
};

// Decodes by the definition of a maximal subpart, from the table above rather than from the
// decoder's state machine: at each position, the longest run of bytes that starts a well-formed
// sequence is either a whole sequence (one code point) or a maximal subpart (one U+FFFD); a byte
// that starts no sequence is a subpart of its own.
std::u32string decode_by_maximal_subparts(std::string_view input) {
    std::u32string output;
    std::size_t index = 0;
    while (index < input.size()) {
        auto const byte_at = [&](std::size_t at) { return static_cast<std::uint8_t>(input[at]); };
        const WellFormedRow* row = nullptr;
        for (const WellFormedRow& candidate : well_formed_rows) {
            if (candidate.first.contains(byte_at(index)))
                row = &candidate;
        }
        if (row == nullptr) {
            output.push_back(U'\uFFFD');
            ++index;
            continue;
        }
        std::size_t matched = 1;
        while (matched < row->length && index + matched < input.size() &&
               row->rest[matched - 1].contains(byte_at(index + matched)))
            ++matched;
        if (matched < row->length) {
            output.push_back(U'\uFFFD');
            index += matched;
            continue;
        }
        // The payload bits: 7 of a one-byte sequence, else what the lead byte leaves after its
        // length marker, then 6 from each following byte.
        std::uint32_t value = byte_at(index) & (row->length == 1 ? 0x7Fu : 0x7Fu >> row->length);
        for (std::size_t i = 1; i < row->length; ++i)
            value = (value << 6) | (byte_at(index + i) & 0x3Fu);
        output.push_back(static_cast<char32_t>(value));
        index += row->length;
    }
    return output;
}

// Every string of up to four bytes drawn from the bytes at the edges of the table's ranges (and a
// few inside them) decodes as the definition of maximal subparts says. A decoder with one range
// off by one, or one that swallows the byte that ended a sequence early, fails here.
TEST(Utf8Decode, AgreesWithTheWellFormedByteTableOnEveryShortSequence) {
    constexpr std::uint8_t edge_bytes[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                           0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE,
                                           0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
    constexpr std::size_t count = std::size(edge_bytes);
    std::string input;
    for (std::size_t length = 1; length <= 4; ++length) {
        std::size_t combinations = 1;
        for (std::size_t i = 0; i < length; ++i)
            combinations *= count;
        for (std::size_t combination = 0; combination < combinations; ++combination) {
            input.clear();
            for (std::size_t rest = combination, i = 0; i < length; ++i, rest /= count)
                input.push_back(static_cast<char>(edge_bytes[rest % count]));
            std::u32string const expected = decode_by_maximal_subparts(input);
            std::u32string const decoded = unicode::decode_utf8(input);
            if (decoded != expected) {
                // One message names the first input that differs; thousands would hide it.
                ADD_FAILURE() << describe_bytes(input) << " decodes as "
                              << describe_code_points(decoded) << ", expected "
                              << describe_code_points(expected);
                return;
            }
        }
    }
}

TEST(Utf8Encode, EachCodePointTakesItsShortestForm) {
    struct Case {
        char32_t code_point;
        std::string_view bytes;
    };
    const Case cases[] = {
        {U'\U00000000', "\x00"sv},
        {U'a', "a"sv},
        {U'\U0000007F', "\x7F"sv},
        {U'\U00000080', "\xC2\x80"sv},
        {U'\U000007FF', "\xDF\xBF"sv},
        {U'\U00000800', "\xE0\xA0\x80"sv},
        {U'\U0000D7FF', "\xED\x9F\xBF"sv},
        {U'\U0000E000', "\xEE\x80\x80"sv},
        {U'\U0000FEFF', "\xEF\xBB\xBF"sv},
        {U'\U0000FFFF', "\xEF\xBF\xBF"sv},
        {U'\U00010000', "\xF0\x90\x80\x80"sv},
        {U'\U0001F600', "\xF0\x9F\x98\x80"sv},
        {U'\U0010FFFF', "\xF4\x8F\xBF\xBF"sv},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(describe_code_points(std::u32string_view(&entry.code_point, 1)));
        // append_utf8 adds to what the string already holds.
        std::string output = "<";
        unicode::append_utf8(output, entry.code_point);
        EXPECT_EQ(describe_bytes(output), describe_bytes("<"s + std::string(entry.bytes)));
        // Decoding gives the code point back.
        EXPECT_EQ(describe_code_points(unicode::decode_utf8(entry.bytes)),
                  describe_code_points(std::u32string_view(&entry.code_point, 1)));
    }
}

TEST(Utf8Encode, ValuesThatAreNotScalarValuesBecomeReplacementCharacters) {
    // A lone surrogate, or a value past U+10FFFF, has no UTF-8 form; writing the bytes anyway
    // would give output that is not UTF-8.
    constexpr char32_t not_scalar_values[] = {0xD800,   0xDBFF,   0xDC00,    0xDFFF,
                                              0x110000, 0x1FFFFF, 0xFFFFFFFF};
    for (char32_t const value : not_scalar_values) {
        SCOPED_TRACE(describe_code_points(std::u32string_view(&value, 1)));
        std::string output;
        unicode::append_utf8(output, value);
        EXPECT_EQ(describe_bytes(output), "EF BF BD");
    }
    std::u32string const mixed = {U'a', 0xD83D, 0xDE00, U'b'};
    EXPECT_EQ(unicode::encode_utf8(mixed), "a\xEF\xBF\xBD\xEF\xBF\xBD"
                                           "b");
}

TEST(Utf8RoundTrip, EveryScalarValueSurvivesEncodingAndDecoding) {
    std::u32string scalar_values;
    for (char32_t code_point = 0; code_point <= 0x10FFFF; ++code_point) {
        if (code_point < 0xD800 || code_point > 0xDFFF)
            scalar_values.push_back(code_point);
    }
    std::string const encoded = unicode::encode_utf8(scalar_values);
    // 128 one-byte, 1,920 two-byte, 61,440 three-byte and 1,048,576 four-byte sequences.
    EXPECT_EQ(encoded.size(), 128u * 1 + 1920u * 2 + 61440u * 3 + 1048576u * 4);
    std::u32string const decoded = unicode::decode_utf8(encoded);
    ASSERT_EQ(decoded.size(), scalar_values.size());
    // The first difference, if any: comparing the whole strings would print two million code
    // points.
    auto const [got, expected] =
        std::mismatch(decoded.begin(), decoded.end(), scalar_values.begin());
    if (got != decoded.end()) {
        ADD_FAILURE() << describe_code_points(std::u32string_view(&*expected, 1))
                      << " comes back as " << describe_code_points(std::u32string_view(&*got, 1));
    }
}

TEST(Utf8RoundTrip, DecodedIllFormedInputEncodesToUtf8ThatDecodesTheSame) {
    // What the URL libraries do with a string they were given: decode it, work on code points,
    // encode the result. The bytes change only where they were ill-formed, and a second pass
    // changes nothing.
    struct Case {
        std::string_view input;
        std::string_view encoded;
    };
    const Case cases[] = {
        {"/p\xC3\xA9"sv, "/p\xC3\xA9"sv},
        {"/\x80x\xE2\x82"sv, "/\xEF\xBF\xBDx\xEF\xBF\xBD"sv},
        {"\xF0\x9F\x98\xC3\xA9"sv, "\xEF\xBF\xBD\xC3\xA9"sv},
        {"\xED\xA0\x80"sv, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"sv},
        {"\xC0\xAF"sv, "\xEF\xBF\xBD\xEF\xBF\xBD"sv},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(describe_bytes(entry.input));
        std::string const encoded = unicode::encode_utf8(unicode::decode_utf8(entry.input));
        EXPECT_EQ(describe_bytes(encoded), describe_bytes(entry.encoded));
        EXPECT_EQ(describe_bytes(unicode::encode_utf8(unicode::decode_utf8(encoded))),
                  describe_bytes(encoded));
    }
}

} // namespace
