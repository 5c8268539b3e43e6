#include "lib/url/unicode.h"

#include "lib/unicode/ascii.h"
#include "lib/unicode/utf8.h"

namespace url::detail {

std::string sanitize_utf8(std::string_view input) {
    if (unicode::is_ascii(input))
        return std::string(input);
    return unicode::encode_utf8(unicode::decode_utf8(input));
}

} // namespace url::detail
