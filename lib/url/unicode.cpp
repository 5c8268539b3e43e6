#include "lib/url/unicode.h"

#include "lib/unicode/utf8.h"

namespace url::detail {

std::string sanitize_utf8(std::string_view input) {
    bool ascii = true;
    for (char c : input) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return std::string(input);
    return unicode::encode_utf8(unicode::decode_utf8(input));
}

std::string ascii_lowercase(std::string_view input) {
    std::string output(input);
    for (char& c : output)
        c = ascii_lowercase(c);
    return output;
}

bool ascii_case_insensitive_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lowercase(a[i]) != ascii_lowercase(b[i]))
            return false;
    }
    return true;
}

} // namespace url::detail
