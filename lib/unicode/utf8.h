#pragma once

// UTF-8 as the WHATWG Encoding Standard decodes and encodes it (https://encoding.spec.whatwg.org/).
// The URL libraries take and return UTF-8 strings but run their algorithms over code points: these
// functions are the conversions at that edge.

#include <string>
#include <string_view>

namespace unicode {

inline constexpr char32_t replacement_character = U'\uFFFD';

// https://encoding.spec.whatwg.org/#utf-8-decode-without-bom
// Every maximal subpart of an ill-formed sequence (the longest start of a sequence that could still
// have become well-formed, or else a single byte) becomes one U+FFFD, as when a browser converts
// the same bytes to a string. So "\xF0\x9F\x98" (a truncated emoji) gives one U+FFFD, while
// "\xC0\xAF" (an overlong "/") gives two. A leading byte order mark is kept as U+FEFF, unlike in
// the Encoding Standard's "UTF-8 decode": a URL or pattern string keeps every code point it was
// given. The result holds only Unicode scalar values.
std::u32string decode_utf8(std::string_view input);

// https://encoding.spec.whatwg.org/#utf-8-encoder, appending the bytes of one code point to
// output. The encoder is only ever given scalar values; a surrogate (U+D800 to U+DFFF) or a value
// above U+10FFFF is written as U+FFFD, so output stays valid UTF-8 whatever the caller passes.
void append_utf8(std::string& output, char32_t code_point);

// https://encoding.spec.whatwg.org/#utf-8-encode: every code point of input through append_utf8.
std::string encode_utf8(std::u32string_view input);

} // namespace unicode
