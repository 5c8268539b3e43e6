#include "lib/unicode/utf8.h"

#include <cstdint>

namespace unicode {

namespace {

// What one run of UTF-8's decoder's handler gives back.
enum class DecoderResult {
    // More bytes are needed before there is a code point or an error.
    Continue,
    // A code point, held in DecoderStep::code_point.
    CodePoint,
    // An error; the byte was consumed.
    Error,
    // An error after which the handler restored the byte to the queue: it must be read again, as
    // the first byte of whatever follows.
    ErrorWithByteRestored,
};

struct DecoderStep {
    DecoderResult result;
    char32_t code_point = 0;
};

// https://encoding.spec.whatwg.org/#utf-8-decoder
// The state of one instance of UTF-8's decoder. The handler is split in two: the end of the queue,
// and a byte, so that the loop over a string_view needs no end-of-queue marker.
class Utf8Decoder {
public:
    // Steps 1 and 2 of the handler, for byte end-of-queue. Returns true where the handler returns
    // error, false where it returns finished.
    bool end_of_queue_is_error() {
        // 1. If byte is end-of-queue and UTF-8 bytes needed is not 0, set UTF-8 bytes needed to 0
        //    and return error.
        if (m_bytes_needed != 0) {
            m_bytes_needed = 0;
            return true;
        }
        // 2. If byte is end-of-queue, return finished.
        return false;
    }

    // Steps 3 to 11 of the handler, for a byte.
    DecoderStep handle_byte(std::uint8_t byte) {
        // 3. If UTF-8 bytes needed is 0, then based on byte:
        if (m_bytes_needed == 0) {
            if (byte <= 0x7F) {
                // 0x00 to 0x7F: Return a code point whose value is byte.
                return {DecoderResult::CodePoint, byte};
            }
            if (byte >= 0xC2 && byte <= 0xDF) {
                // 0xC2 to 0xDF: 1. Set UTF-8 bytes needed to 1. 2. Set UTF-8 code point to
                // byte & 0x1F.
                m_bytes_needed = 1;
                m_code_point = byte & 0x1Fu;
            } else if (byte >= 0xE0 && byte <= 0xEF) {
                // 0xE0 to 0xEF: 1. If byte is 0xE0, set UTF-8 lower boundary to 0xA0. 2. If byte
                // is 0xED, set UTF-8 upper boundary to 0x9F. 3. Set UTF-8 bytes needed to 2.
                // 4. Set UTF-8 code point to byte & 0xF.
                // The boundaries refuse overlong forms (below U+0800) and surrogates.
                if (byte == 0xE0)
                    m_lower_boundary = 0xA0;
                if (byte == 0xED)
                    m_upper_boundary = 0x9F;
                m_bytes_needed = 2;
                m_code_point = byte & 0xFu;
            } else if (byte >= 0xF0 && byte <= 0xF4) {
                // 0xF0 to 0xF4: 1. If byte is 0xF0, set UTF-8 lower boundary to 0x90. 2. If byte
                // is 0xF4, set UTF-8 upper boundary to 0x8F. 3. Set UTF-8 bytes needed to 3.
                // 4. Set UTF-8 code point to byte & 0x7.
                // The boundaries refuse overlong forms (below U+10000) and values past U+10FFFF.
                if (byte == 0xF0)
                    m_lower_boundary = 0x90;
                if (byte == 0xF4)
                    m_upper_boundary = 0x8F;
                m_bytes_needed = 3;
                m_code_point = byte & 0x7u;
            } else {
                // Otherwise: Return error. (0x80 to 0xC1 and 0xF5 to 0xFF never start a sequence.)
                return {DecoderResult::Error};
            }
            // Return continue.
            return {DecoderResult::Continue};
        }

        // 4. If byte is not in the range UTF-8 lower boundary to UTF-8 upper boundary, inclusive,
        //    then:
        if (byte < m_lower_boundary || byte > m_upper_boundary) {
            // 4.1. Set UTF-8 code point, UTF-8 bytes needed, and UTF-8 bytes seen to 0, UTF-8
            //      lower boundary to 0x80, and UTF-8 upper boundary to 0xBF.
            reset();
            // 4.2. Restore byte to ioQueue.
            // 4.3. Return error.
            // Restoring the byte is what makes the error cover a maximal subpart: the bytes read
            // so far are one error, and this byte starts afresh.
            return {DecoderResult::ErrorWithByteRestored};
        }

        // 5. Set UTF-8 lower boundary to 0x80 and UTF-8 upper boundary to 0xBF.
        m_lower_boundary = 0x80;
        m_upper_boundary = 0xBF;
        // 6. Set UTF-8 code point to (UTF-8 code point << 6) | (byte & 0x3F).
        m_code_point = (m_code_point << 6) | (byte & 0x3Fu);
        // 7. Increase UTF-8 bytes seen by one.
        ++m_bytes_seen;
        // 8. If UTF-8 bytes seen is not equal to UTF-8 bytes needed, return continue.
        if (m_bytes_seen != m_bytes_needed)
            return {DecoderResult::Continue};
        // 9. Let code point be UTF-8 code point.
        char32_t const code_point = m_code_point;
        // 10. Set UTF-8 code point, UTF-8 bytes needed, and UTF-8 bytes seen to 0.
        // (The boundaries are already back at 0x80 and 0xBF from step 5.)
        reset();
        // 11. Return a code point whose value is code point.
        return {DecoderResult::CodePoint, code_point};
    }

private:
    void reset() {
        m_code_point = 0;
        m_bytes_needed = 0;
        m_bytes_seen = 0;
        m_lower_boundary = 0x80;
        m_upper_boundary = 0xBF;
    }

    // UTF-8's decoder has an associated UTF-8 code point, UTF-8 bytes seen, and UTF-8 bytes
    // needed (all initially 0), a UTF-8 lower boundary (initially 0x80), and a UTF-8 upper
    // boundary (initially 0xBF).
    char32_t m_code_point = 0;
    int m_bytes_seen = 0;
    int m_bytes_needed = 0;
    std::uint8_t m_lower_boundary = 0x80;
    std::uint8_t m_upper_boundary = 0xBF;
};

} // namespace

std::u32string decode_utf8(std::string_view input) {
    // https://encoding.spec.whatwg.org/#utf-8-decode-without-bom
    std::u32string output;
    // Each byte gives at most one code point.
    output.reserve(input.size());
    // 1. Process a queue with an instance of UTF-8's decoder, ioQueue, output, and "replacement".
    // https://encoding.spec.whatwg.org/#concept-encoding-process: each item read from the queue
    // goes through the handler, and in "replacement" mode an error pushes U+FFFD to output.
    Utf8Decoder decoder;
    std::size_t index = 0;
    while (index < input.size()) {
        DecoderStep const step = decoder.handle_byte(static_cast<std::uint8_t>(input[index]));
        if (step.result != DecoderResult::ErrorWithByteRestored)
            ++index;
        switch (step.result) {
        case DecoderResult::Continue:
            break;
        case DecoderResult::CodePoint:
            output.push_back(step.code_point);
            break;
        case DecoderResult::Error:
        case DecoderResult::ErrorWithByteRestored:
            output.push_back(replacement_character);
            break;
        }
    }
    if (decoder.end_of_queue_is_error())
        output.push_back(replacement_character);
    // 2. Return output.
    return output;
}

void append_utf8(std::string& output, char32_t code_point) {
    // https://encoding.spec.whatwg.org/#utf-8-encoder
    // The encoder's input is a scalar value string. Converting a string to one replaces each
    // surrogate with U+FFFD (https://infra.spec.whatwg.org/#javascript-string-convert); a value
    // above U+10FFFF is no code point at all and is replaced the same way.
    if ((code_point >= 0xD800 && code_point <= 0xDFFF) || code_point > 0x10FFFF)
        code_point = replacement_character;
    std::uint32_t const value = code_point;
    // 1. If code point is end-of-queue, return finished. (There is no queue here.)
    // 2. If code point is an ASCII code point, return a byte whose value is code point.
    if (value <= 0x7F) {
        output.push_back(static_cast<char>(value));
        return;
    }
    // 3. Set count and offset based on the range code point is in:
    //    U+0080 to U+07FF, inclusive: 1 and 0xC0
    //    U+0800 to U+FFFF, inclusive: 2 and 0xE0
    //    U+10000 to U+10FFFF, inclusive: 3 and 0xF0
    unsigned count = 3;
    std::uint32_t offset = 0xF0;
    if (value <= 0x7FF) {
        count = 1;
        offset = 0xC0;
    } else if (value <= 0xFFFF) {
        count = 2;
        offset = 0xE0;
    }
    // 4. Let bytes be a byte sequence whose first byte is (code point >> (6 × count)) + offset.
    output.push_back(static_cast<char>((value >> (6 * count)) + offset));
    // 5. While count is greater than 0:
    while (count > 0) {
        // 5.1. Set temp to code point >> (6 × (count − 1)).
        std::uint32_t const temp = value >> (6 * (count - 1));
        // 5.2. Append to bytes 0x80 | (temp & 0x3F).
        output.push_back(static_cast<char>(0x80u | (temp & 0x3Fu)));
        // 5.3. Decrease count by one.
        --count;
    }
    // 6. Return bytes bytes, in order. (They were appended to output as they were made.)
}

std::string encode_utf8(std::u32string_view input) {
    // https://encoding.spec.whatwg.org/#utf-8-encode
    std::string output;
    // Most strings the URL libraries encode are ASCII, one byte per code point.
    output.reserve(input.size());
    for (char32_t const code_point : input)
        append_utf8(output, code_point);
    return output;
}

} // namespace unicode
