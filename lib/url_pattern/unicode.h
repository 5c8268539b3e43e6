#pragma once

// Code point helpers shared by the URL Pattern modules. Strings enter and leave the library as
// UTF-8; the algorithms of the URL Pattern Standard count code points, so they work on UTF-32.

#include <string>
#include <string_view>

namespace url_pattern::detail {

// Decodes UTF-8. Bytes that are not well-formed UTF-8 each become U+FFFD, which is what converting
// the input to a USVString would give.
std::u32string decode_utf8(std::string_view input);

void append_utf8(std::string& output, char32_t code_point);
std::string encode_utf8(std::u32string_view input);

// https://tc39.es/ecma262/#prod-IdentifierStartChar and #prod-IdentifierPartChar: ID_Start plus
// "$" and "_"; ID_Continue plus "$", ZWNJ and ZWJ.
bool is_identifier_start(char32_t code_point);
bool is_identifier_part(char32_t code_point);

// https://urlpattern.spec.whatwg.org/#is-a-valid-name-code-point
enum class FirstCodePoint { No, Yes };
bool is_valid_name_code_point(char32_t code_point, FirstCodePoint first);

bool is_ascii(char32_t code_point);
bool is_ascii_digit(char32_t code_point);
bool is_ascii_hex_digit(char32_t code_point);

} // namespace url_pattern::detail
