#pragma once

// A set of Unicode code points as sorted ranges, with the set operations that regular expression
// classes need.

#include "lib/url_pattern/unicode_tables.h"

#include <span>
#include <vector>

namespace url_pattern::detail {

class CodePointSet {
public:
    using Range = unicode_tables::CodePointRange;
    static constexpr char32_t max_code_point = 0x10FFFF;

    CodePointSet() = default;
    // `ranges` must be sorted, disjoint and non-adjacent, as every range list of the tables is.
    static CodePointSet from_sorted_ranges(std::span<const Range> ranges);

    void add(char32_t code_point) { add(code_point, code_point); }
    void add(char32_t first, char32_t last);
    void add_all(const CodePointSet& other);
    void retain_all(const CodePointSet& other);
    void remove_all(const CodePointSet& other);
    void remove(char32_t first, char32_t last);
    // Every code point up to U+10FFFF that the set does not hold, and none that it does.
    void complement();
    // Adds every code point that case-insensitive matching treats as equal to a member.
    void close_over_case();

    bool empty() const { return m_ranges.empty(); }
    bool contains(char32_t code_point) const;
    std::span<const Range> ranges() const { return m_ranges; }

    friend bool operator==(const CodePointSet& a, const CodePointSet& b);

private:
    // Sorted, disjoint and non-adjacent.
    std::vector<Range> m_ranges;
};

// Whether one of the sorted `ranges` holds `code_point`.
bool ranges_contain(std::span<const CodePointSet::Range> ranges, char32_t code_point);

} // namespace url_pattern::detail
