// libFuzzer target of lib/unicode/wtf8.h. The input is read as a JSON string. Beyond not
// crashing or hanging, it checks that what it reads is named back exactly: escaping the string
// as JSON does and reading that again gives the same bytes.

#include "lib/unicode/wtf8.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view const input(reinterpret_cast<char const*>(data), size);
    auto const read = unicode::json_string_to_wtf8(input);
    if (!read) {
        // The bytes themselves, read as WTF-8, are escaped without fault whatever they are.
        (void)unicode::escape_as_json(input);
        (void)unicode::is_well_formed_utf8(input);
        return 0;
    }
    std::string const escaped = unicode::escape_as_json(*read);
    auto const again = unicode::json_string_to_wtf8("\"" + escaped + "\"");
    if (!again || *again != *read)
        std::abort();
    // The escaped form is always well-formed text: lone surrogates and controls are escaped.
    if (!unicode::is_well_formed_utf8(escaped))
        std::abort();
    return 0;
}
