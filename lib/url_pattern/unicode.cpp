#include "lib/url_pattern/unicode.h"

#include "lib/unicode/ascii.h"

#include <algorithm>

namespace url_pattern::detail {

bool is_identifier_start(char32_t code_point) {
    if (code_point == U'$' || code_point == U'_')
        return true;
    if (code_point < 0x80)
        return unicode::is_ascii_alpha(code_point);
    return ranges_contain(unicode_tables::id_start, code_point);
}

bool is_identifier_part(char32_t code_point) {
    if (code_point == U'$' || code_point == U'\u200C' || code_point == U'\u200D')
        return true;
    if (code_point < 0x80)
        return unicode::is_ascii_alphanumeric(code_point) || code_point == U'_';
    return ranges_contain(unicode_tables::id_continue, code_point);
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

std::optional<std::uint32_t> find_name(std::span<const unicode_tables::NamedValue> names,
                                       std::string_view name) {
    auto const found = std::ranges::lower_bound(names, name, {}, &unicode_tables::NamedValue::name);
    if (found == names.end() || found->name != name)
        return std::nullopt;
    return found->value;
}

CodePointSet general_category_set(std::uint32_t mask) {
    CodePointSet set;
    for (std::size_t category = 0; category < unicode_tables::general_categories.size();
         ++category) {
        if ((mask >> category) & 1u)
            set.add_all(
                CodePointSet::from_sorted_ranges(unicode_tables::general_categories[category]));
    }
    return set;
}

} // namespace url_pattern::detail
