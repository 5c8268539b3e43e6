#pragma once

// The Unicode character data the URL Pattern modules need: the identifier classes of group and
// parameter names, and the property classes, case closures and property names of regular
// expressions. tools/gen_unicode_tables writes the definitions at build time from the build
// machine's ICU, so the library itself needs no Unicode library at run time (the ICU that Windows
// ships has no C++ API, and Wine none at all). tests/lib/url_pattern/unicode_tables_test.cpp
// checks every code point against ICU.
//
// Every range list is sorted, with disjoint and non-adjacent ranges. Every name list is sorted by
// name (byte order) and holds every name ICU knows for the value, so that a name is found exactly
// when it is one of the property's or value's names (regular expressions match names exactly).

#include <cstdint>
#include <span>
#include <string_view>

namespace url_pattern::detail::unicode_tables {

struct CodePointRange {
    char32_t first;
    char32_t last;
};

struct NamedValue {
    std::string_view name;
    std::uint32_t value;
};

// A binary property: its code points and, for a property of strings, its strings of other lengths
// than one.
struct Property {
    std::span<const CodePointRange> code_points;
    std::span<const std::u32string_view> strings;
};

// The code points that case-insensitive matching treats as equal to `code_point`, other than
// itself.
struct CaseClosure {
    char32_t code_point;
    std::u32string_view others;
};

// The Unicode version of the data, for example "15.0".
extern const std::string_view unicode_version;

// General_Category: each name of a category or group of categories, whose value is a mask with bit
// N set for category number N; and the code points of each category by number.
extern const std::span<const NamedValue> general_category_names;
extern const std::span<const std::span<const CodePointRange>> general_categories;
// The mask of the category of unassigned code points (Cn).
extern const std::uint32_t unassigned_category_mask;

// Script and Script_Extensions: each name of a script with the script's number, and the code points
// of each script by number under both properties.
extern const std::span<const NamedValue> script_names;
extern const std::span<const std::span<const CodePointRange>> scripts;
extern const std::span<const std::span<const CodePointRange>> script_extensions;

// Every binary property ICU knows, properties of strings included: each name with the property's
// index in `binary_properties`.
extern const std::span<const NamedValue> binary_property_names;
extern const std::span<const Property> binary_properties;

// Sorted by code point; code points without others are left out.
extern const std::span<const CaseClosure> case_closures;

// ID_Start and ID_Continue.
extern const std::span<const CodePointRange> id_start;
extern const std::span<const CodePointRange> id_continue;

} // namespace url_pattern::detail::unicode_tables
