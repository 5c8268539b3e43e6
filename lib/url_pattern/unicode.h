#pragma once

// Code point classes of the URL Pattern modules. Strings enter and leave the library as UTF-8;
// the algorithms of the URL Pattern Standard count code points, so they work on UTF-32, converted
// by lib/unicode/utf8.h (where ill-formed UTF-8 becomes U+FFFD, one per maximal subpart). The
// Unicode data comes from the generated tables of unicode_tables.h.

#include "lib/url_pattern/code_point_set.h"
#include "lib/url_pattern/unicode_tables.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace url_pattern::detail {

// https://tc39.es/ecma262/#prod-IdentifierStartChar and #prod-IdentifierPartChar: ID_Start plus
// "$" and "_"; ID_Continue plus "$", ZWNJ and ZWJ.
bool is_identifier_start(char32_t code_point);
bool is_identifier_part(char32_t code_point);

// https://urlpattern.spec.whatwg.org/#is-a-valid-name-code-point
enum class FirstCodePoint { No, Yes };
bool is_valid_name_code_point(char32_t code_point, FirstCodePoint first);

// The value of `name` in a sorted name table, compared exactly.
std::optional<std::uint32_t> find_name(std::span<const unicode_tables::NamedValue> names,
                                       std::string_view name);

// The code points of the general categories in `mask` (a value of
// unicode_tables::general_category_names).
CodePointSet general_category_set(std::uint32_t mask);

} // namespace url_pattern::detail
