// The generated Unicode tables and the code point sets built from them, checked against ICU (the
// library the tables are generated from) for every code point.

#include "lib/url_pattern/code_point_set.h"
#include "lib/url_pattern/unicode.h"
#include "lib/url_pattern/unicode_tables.h"

#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>
#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/usetiter.h>
#include <vector>

namespace {

namespace detail = url_pattern::detail;
namespace tables = url_pattern::detail::unicode_tables;
using detail::CodePointSet;

constexpr UChar32 last_code_point = 0x10FFFF;

// UnicodeSet merges ranges that touch or overlap, so comparing the results says nothing about how
// the ranges were split; expect_well_formed checks that for the tables.
icu::UnicodeSet to_icu(const CodePointSet& set) {
    icu::UnicodeSet result;
    for (const auto& [first, last] : set.ranges())
        result.add(static_cast<UChar32>(first), static_cast<UChar32>(last));
    return result;
}

// The tests call expect_well_formed on a table list before passing it here, so a badly ordered
// list is also reported as such and not only as a set that differs.
icu::UnicodeSet to_icu(std::span<const tables::CodePointRange> ranges) {
    return to_icu(CodePointSet::from_sorted_ranges(ranges));
}

// The meaning of value depends on the property: a script code for UCHAR_SCRIPT_EXTENSIONS, a mask
// with one bit per category for UCHAR_GENERAL_CATEGORY_MASK, and 1 for the code points that have a
// binary property. A failure is reported with EXPECT because the ASSERT macros need a function
// that returns void.
icu::UnicodeSet icu_property(UProperty property, std::int32_t value) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeSet set;
    set.applyIntPropertyValue(property, value, status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    return set;
}

// Every range list must be sorted, disjoint and non-adjacent, which the searches rely on.
void expect_well_formed(std::span<const tables::CodePointRange> ranges) {
    // A failed ASSERT leaves only this helper; the calling test carries on. An empty list passes.
    for (std::size_t index = 0; index < ranges.size(); ++index) {
        ASSERT_LE(ranges[index].first, ranges[index].last) << "range " << index;
        ASSERT_LE(ranges[index].last, 0x10FFFFu) << "range " << index;
        if (index > 0) {
            // After a range ending at 70, one starting at 71 fails, because the two should be one
            // range, and one starting at 72 passes. The previous last is within the upper bound
            // checked above, so adding 1 cannot overflow.
            ASSERT_GT(ranges[index].first, ranges[index - 1].last + 1) << "range " << index;
        }
    }
}

// The names ICU has for one value of a property, or for a property.
std::set<std::string> icu_value_names(UProperty property, std::int32_t value) {
    std::set<std::string> names;
    // Choice 0 is the short name, 1 the long one, and higher choices are further aliases. ICU can
    // lack a short name and still have a long one, so a null is skipped rather than ending the
    // loop.
    for (int choice = 0; choice < 8; ++choice) {
        if (const char* name =
                u_getPropertyValueName(property, value, static_cast<UPropertyNameChoice>(choice)))
            names.insert(name);
    }
    return names;
}

// Scans the whole list, since it is ordered by name and not by value. The value is a category
// mask, a script code or an index into binary_properties, depending on the table. A repeated name
// would vanish in the set; expect_sorted_names catches it.
std::set<std::string> table_names(std::span<const tables::NamedValue> names, std::uint32_t value) {
    std::set<std::string> result;
    for (const auto& entry : names) {
        if (entry.value == value)
            result.emplace(entry.name);
    }
    return result;
}

// The comparison is strict, so a duplicate name fails as well as one out of order.
void expect_sorted_names(std::span<const tables::NamedValue> names) {
    for (std::size_t index = 1; index < names.size(); ++index)
        EXPECT_LT(names[index - 1].name, names[index].name);
}

TEST(UnicodeTables, AreOfTheUnicodeVersionOfIcu) {
    UVersionInfo version;
    // Only the first two of the version's four fields are compared: {16, 0, 0, 0} gives "16.0".
    u_getUnicodeVersion(version);
    EXPECT_EQ(tables::unicode_version,
              std::to_string(version[0]) + "." + std::to_string(version[1]));
}

TEST(UnicodeTables, IdentifierClassesAgreeWithIcuAtEveryCodePoint) {
    expect_well_formed(tables::id_start);
    expect_well_formed(tables::id_continue);
    for (UChar32 code_point = 0; code_point <= last_code_point; ++code_point) {
        auto const c = static_cast<char32_t>(code_point);
        bool const start =
            c == U'$' || c == U'_' || u_hasBinaryProperty(code_point, UCHAR_ID_START);
        // '_' needs no mention here, unlike in start, because ID_Continue already contains it. The
        // escapes are the zero width non-joiner and joiner, named so that the expectation holds
        // whatever ID_Continue says of them.
        bool const part = c == U'$' || c == U'\u200C' || c == U'\u200D' ||
                          u_hasBinaryProperty(code_point, UCHAR_ID_CONTINUE);
        // ASSERT stops at the first code point that differs, where EXPECT could print over a
        // million failures.
        ASSERT_EQ(detail::is_identifier_start(c), start) << "U+" << std::hex << code_point;
        ASSERT_EQ(detail::is_identifier_part(c), part) << "U+" << std::hex << code_point;
        ASSERT_EQ(detail::is_valid_name_code_point(c, detail::FirstCodePoint::Yes), start);
        ASSERT_EQ(detail::is_valid_name_code_point(c, detail::FirstCodePoint::No), part);
    }
}

TEST(UnicodeTables, GeneralCategoriesAgreeWithIcuAtEveryCodePoint) {
    // The index into general_categories must be ICU's own category number, since it is compared
    // with u_charType below.
    ASSERT_EQ(tables::general_categories.size(), static_cast<std::size_t>(U_CHAR_CATEGORY_COUNT));
    // -1 marks a code point that no category has claimed. Finding another value while filling
    // means that two categories overlap, and a -1 left at the end means a gap.
    std::vector<int> category_of(last_code_point + 1, -1);
    for (std::size_t category = 0; category < tables::general_categories.size(); ++category) {
        expect_well_formed(tables::general_categories[category]);
        for (const auto& [first, last] : tables::general_categories[category]) {
            for (char32_t c = first; c <= last; ++c) {
                ASSERT_EQ(category_of[c], -1) << "U+" << std::hex << static_cast<unsigned>(c);
                category_of[c] = static_cast<int>(category);
            }
        }
    }
    // u_charType gives unassigned code points category 0, so the table has to list them as ranges
    // like the others.
    for (UChar32 code_point = 0; code_point <= last_code_point; ++code_point)
        ASSERT_EQ(category_of[static_cast<std::size_t>(code_point)], u_charType(code_point))
            << "U+" << std::hex << code_point;
    EXPECT_EQ(tables::unassigned_category_mask, static_cast<std::uint32_t>(U_GC_CN_MASK));
}

TEST(UnicodeTables, GeneralCategoryNamesAreIcusExactly) {
    expect_sorted_names(tables::general_category_names);
    // A name and its aliases share one mask, as Lu and Uppercase_Letter do, so the set holds one
    // mask per category or group.
    std::set<std::uint32_t> masks;
    for (const auto& entry : tables::general_category_names) {
        SCOPED_TRACE(std::string(entry.name));
        masks.insert(entry.value);
        // ICU matches names loosely, ignoring case, spaces, hyphens and underscores, so this finds
        // a wrong value but not a wrong spelling. The comparison with icu_value_names below checks
        // the spelling.
        EXPECT_EQ(
            u_getPropertyValueEnum(UCHAR_GENERAL_CATEGORY_MASK, std::string(entry.name).c_str()),
            static_cast<std::int32_t>(entry.value));
        // The set of a name is the union of its categories.
        EXPECT_EQ(
            to_icu(detail::general_category_set(entry.value)),
            icu_property(UCHAR_GENERAL_CATEGORY_MASK, static_cast<std::int32_t>(entry.value)));
    }
    // Every name ICU has for each category and group is in the table.
    for (std::uint32_t const mask : masks) {
        EXPECT_EQ(table_names(tables::general_category_names, mask),
                  icu_value_names(UCHAR_GENERAL_CATEGORY_MASK, static_cast<std::int32_t>(mask)));
    }
    // The 8 are the groups ICU names besides the single categories: C, L, LC, M, N, P, S and Z. A
    // category missing from the name table altogether goes unnoticed in the loops above and fails
    // here.
    EXPECT_EQ(masks.size(), std::size_t{U_CHAR_CATEGORY_COUNT} + 8);
}

TEST(UnicodeTables, ScriptsAgreeWithIcuAtEveryCodePoint) {
    // The maximum is itself a valid script code, hence the + 1. The script tables are indexed by
    // that code.
    auto const script_count = static_cast<std::size_t>(u_getIntPropertyMaxValue(UCHAR_SCRIPT)) + 1;
    ASSERT_EQ(tables::scripts.size(), script_count);
    ASSERT_EQ(tables::script_extensions.size(), script_count);
    std::vector<int> script_of(last_code_point + 1, -1);
    for (std::size_t script = 0; script < script_count; ++script) {
        expect_well_formed(tables::scripts[script]);
        expect_well_formed(tables::script_extensions[script]);
        for (const auto& [first, last] : tables::scripts[script]) {
            for (char32_t c = first; c <= last; ++c)
                script_of[c] = static_cast<int>(script);
        }
        auto const value = static_cast<std::int32_t>(script);
        // Script_Extensions can give a code point several scripts, so one int per code point
        // cannot hold it. The lists are compared as whole sets, script by script.
        ASSERT_EQ(to_icu(tables::script_extensions[script]),
                  icu_property(UCHAR_SCRIPT_EXTENSIONS, value))
            << "script " << script;
        EXPECT_EQ(table_names(tables::script_names, static_cast<std::uint32_t>(script)),
                  icu_value_names(UCHAR_SCRIPT, value))
            << "script " << script;
    }
    for (UChar32 code_point = 0; code_point <= last_code_point; ++code_point) {
        UErrorCode status = U_ZERO_ERROR;
        ASSERT_EQ(script_of[static_cast<std::size_t>(code_point)],
                  uscript_getScript(code_point, &status))
            << "U+" << std::hex << code_point;
    }
    expect_sorted_names(tables::script_names);
}

TEST(UnicodeTables, BinaryPropertiesAgreeWithIcu) {
    ASSERT_EQ(tables::binary_properties.size(),
              static_cast<std::size_t>(UCHAR_BINARY_LIMIT - UCHAR_BINARY_START));
    expect_sorted_names(tables::binary_property_names);
    for (std::size_t index = 0; index < tables::binary_properties.size(); ++index) {
        // The table follows the order of ICU's enum, so the index alone identifies the property.
        auto const property = static_cast<UProperty>(UCHAR_BINARY_START + static_cast<int>(index));
        SCOPED_TRACE(u_getPropertyName(property, U_LONG_PROPERTY_NAME));
        const tables::Property& entry = tables::binary_properties[index];
        expect_well_formed(entry.code_points);
        icu::UnicodeSet from_table = to_icu(entry.code_points);
        for (std::u32string_view const text : entry.strings) {
            // UnicodeSet::add turns a string of one code point into a plain code point, so the set
            // comparison below would accept one stored among the strings. It has to be caught
            // here.
            EXPECT_NE(text.size(), 1u);
            icu::UnicodeString string;
            for (char32_t const c : text)
                string.append(static_cast<UChar32>(c));
            from_table.add(string);
        }
        EXPECT_EQ(from_table, icu_property(property, 1));
        std::set<std::string> icu_names;
        for (int choice = 0; choice < 8; ++choice) {
            if (const char* name =
                    u_getPropertyName(property, static_cast<UPropertyNameChoice>(choice)))
                icu_names.insert(name);
        }
        EXPECT_EQ(table_names(tables::binary_property_names, static_cast<std::uint32_t>(index)),
                  icu_names);
    }
}

TEST(UnicodeTables, CaseClosureAgreesWithIcuAtEveryCodePoint) {
    for (UChar32 code_point = 0; code_point <= last_code_point; ++code_point) {
        CodePointSet set;
        set.add(static_cast<char32_t>(code_point));
        set.close_over_case();
        icu::UnicodeSet expected(code_point, code_point);
        expected.closeOver(USET_CASE_INSENSITIVE);
        // ICU's closure also adds strings from full case folding, such as "ss" for U+00DF.
        // CodePointSet holds code points only, so the strings are dropped before comparing.
        expected.removeAllStrings();
        ASSERT_EQ(to_icu(set), expected) << "U+" << std::hex << code_point;
    }
}

TEST(UnicodeTables, CaseClosureOfLargeSetsAgreesWithIcu) {
    struct Case {
        const char* pattern;
    };
    Case const cases[] = {{"[a-z]"},
                          {R"([\p{L}])"},
                          {R"([\p{Lu}\u0130\u212A])"},
                          {"[^a-z]"},
                          {R"([\u0000-\U0010FFFF])"},
                          {R"([\p{Greek}0-9])"}};
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.pattern);
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeSet source(icu::UnicodeString(entry.pattern, -1, US_INV), status);
        ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
        CodePointSet set;
        for (std::int32_t range = 0; range < source.getRangeCount(); ++range)
            set.add(static_cast<char32_t>(source.getRangeStart(range)),
                    static_cast<char32_t>(source.getRangeEnd(range)));
        set.close_over_case();
        icu::UnicodeSet expected(source);
        expected.closeOver(USET_CASE_INSENSITIVE);
        expected.removeAllStrings();
        EXPECT_EQ(to_icu(set), expected);
    }
}

// The set operations against ICU's on sets of random ranges, including ranges that touch, overlap
// and reach U+0000 and U+10FFFF.
TEST(CodePointSet, OperationsAgreeWithIcuOnRandomSets) {
    // The fixed seed makes a failing round come back on the next run with the same standard
    // library.
    std::mt19937 random(20260101);
    auto const random_set = [&](CodePointSet& set, icu::UnicodeSet& icu_set) {
        std::uniform_int_distribution<int> count(0, 12);
        std::uniform_int_distribution<UChar32> start(0, 300);
        std::uniform_int_distribution<UChar32> length(0, 20);
        // A count of 0 leaves both sets empty, so the operations meet empty operands too. Starts
        // up to 300 and lengths up to 20 keep these ranges within 0 to 320, where they often touch
        // and overlap.
        for (int index = count(random); index > 0; --index) {
            UChar32 first = start(random);
            UChar32 last = first + length(random);
            // In about one case in three, the last range of a set moves to the top of the code
            // space: a start of 5 gives U+10FFFA to U+10FFFF.
            if (index == 1 && random() % 3 == 0) {
                first = last_code_point - first;
                last = last_code_point;
            }
            set.add(static_cast<char32_t>(first), static_cast<char32_t>(last));
            icu_set.add(first, last);
        }
    };
    for (int round = 0; round < 2000; ++round) {
        CodePointSet a;
        CodePointSet b;
        icu::UnicodeSet icu_a;
        icu::UnicodeSet icu_b;
        random_set(a, icu_a);
        random_set(b, icu_b);
        ASSERT_EQ(to_icu(a), icu_a);
        for (int operation = 0; operation < 5; ++operation) {
            SCOPED_TRACE("round " + std::to_string(round) + ", operation " +
                         std::to_string(operation));
            // The operations change their set in place, so each one starts from a new copy of a.
            CodePointSet result = a;
            icu::UnicodeSet expected(icu_a);
            switch (operation) {
            case 0:
                result.add_all(b);
                expected.addAll(icu_b);
                break;
            case 1:
                result.retain_all(b);
                expected.retainAll(icu_b);
                break;
            case 2:
                result.remove_all(b);
                expected.removeAll(icu_b);
                break;
            case 3:
                result.complement();
                expected.complement();
                break;
            default:
                result.remove(100, 200);
                expected.remove(100, 200);
                break;
            }
            ASSERT_EQ(to_icu(result), expected);
            // The set comparison reads the ranges and does not call contains, so contains is
            // probed separately. 99, 100, 200 and 201 lie on both sides of the edges that the
            // default case cuts, and 320 is the highest value a low range can reach.
            for (UChar32 probe : {0, 1, 99, 100, 150, 200, 201, 320, last_code_point})
                ASSERT_EQ(result.contains(static_cast<char32_t>(probe)), expected.contains(probe))
                    << probe;
        }
    }
}

} // namespace
