#pragma once

// Strings of the web platform are sequences of 16-bit code units that need not be valid UTF-16:
// a script may make a string with a lone surrogate, or with U+0000 anywhere in it. WTF-8
// (https://simonsapin.github.io/wtf-8/) writes every such string as bytes without loss: it is
// UTF-8, except that a lone surrogate is written as the three bytes its code point would take.
// Valid Unicode text is exactly the WTF-8 that is also well-formed UTF-8.
//
// These functions carry a page's string across to C++ whole, so that nothing is cut at a NUL or
// dropped at a lone surrogate on the way, and name such a string in a message.

#include <optional>
#include <string>
#include <string_view>

namespace unicode {

// Reads one JSON string (https://www.rfc-editor.org/rfc/rfc8259#section-7: the quotes, the
// characters between them and their escapes, nothing around them) into WTF-8. An escaped
// surrogate pair becomes its code point; an escaped lone surrogate stays one. Nothing when the
// text is not exactly one JSON string, or is not UTF-8 itself.
std::optional<std::string> json_string_to_wtf8(std::string_view json);

// Whether the bytes are well-formed UTF-8: Unicode text, with no surrogate and no ill-formed
// byte. U+0000 is a character like any other here.
bool is_well_formed_utf8(std::string_view bytes);

// The text between the quotes that ECMAScript's JSON.stringify writes for the string whose
// WTF-8 the bytes are (https://tc39.es/ecma262/#sec-quotejsonstring): '"' and '\' and the
// control characters escaped, with \b, \t, \n, \f and \r where they have a short form and \u00XX
// otherwise, a lone surrogate as \uXXXX (lower-case hex), and everything else as it is. A byte
// that is not part of WTF-8 at all, which no page string gives, is written as U+FFFD.
std::string escape_as_json(std::string_view wtf8);

} // namespace unicode
