#include "lib/url_pattern/unicode.h"

#include <unicode/uchar.h>

namespace url_pattern::detail {

bool is_identifier_start(char32_t code_point) {
    if (code_point == U'$' || code_point == U'_')
        return true;
    return u_hasBinaryProperty(static_cast<UChar32>(code_point), UCHAR_ID_START) != 0;
}

bool is_identifier_part(char32_t code_point) {
    if (code_point == U'$' || code_point == U'\u200C' || code_point == U'\u200D')
        return true;
    return u_hasBinaryProperty(static_cast<UChar32>(code_point), UCHAR_ID_CONTINUE) != 0;
}

// https://urlpattern.spec.whatwg.org/#is-a-valid-name-code-point
bool is_valid_name_code_point(char32_t code_point, FirstCodePoint first) {
    // 1. If first is true return the result of checking if code point is contained in the
    //    IdentifierStart set of code points.
    if (first == FirstCodePoint::Yes)
        return is_identifier_start(code_point);
    // 2. Otherwise return the result of checking if code point is contained in the IdentifierPart
    //    set of code points.
    return is_identifier_part(code_point);
}

} // namespace url_pattern::detail
