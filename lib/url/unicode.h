#pragma once

// Code point helpers shared by the parts of lib/url. Not part of the library's interface. UTF-8
// decoding and encoding, and the ASCII classes and case mapping, are in lib/unicode.

#include "lib/url/url.h"

#include <string>
#include <string_view>

namespace url::detail {

// https://encoding.spec.whatwg.org/#utf-8-decode-without-bom, returned re-encoded as UTF-8, so the
// result is always valid UTF-8: each maximal subpart of an ill-formed sequence becomes U+FFFD.
std::string sanitize_utf8(std::string_view input);

// https://url.spec.whatwg.org/#code-point-percent-encode-after-encoding with UTF-8, appending to
// output: the parser encodes one code point at a time, and this avoids a string per code point.
void append_percent_encoded_code_point(std::string& output, char32_t code_point,
                                       PercentEncodeSet set);

} // namespace url::detail
