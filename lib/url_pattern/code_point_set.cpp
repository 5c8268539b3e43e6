#include "lib/url_pattern/code_point_set.h"

#include <algorithm>

namespace url_pattern::detail {

namespace {

using Range = CodePointSet::Range;

// Appends `range` to sorted disjoint ranges that end at or before its start, joining it to the
// last one where they overlap or touch.
void append(std::vector<Range>& ranges, Range range) {
    if (!ranges.empty() && range.first <= ranges.back().last + 1) {
        ranges.back().last = std::max(ranges.back().last, range.last);
        return;
    }
    ranges.push_back(range);
}

std::vector<Range> united(std::span<const Range> a, std::span<const Range> b) {
    std::vector<Range> result;
    result.reserve(a.size() + b.size());
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() || j < b.size()) {
        bool const take_a = j == b.size() || (i < a.size() && a[i].first <= b[j].first);
        append(result, take_a ? a[i++] : b[j++]);
    }
    return result;
}

std::vector<Range> intersected(std::span<const Range> a, std::span<const Range> b) {
    std::vector<Range> result;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        char32_t const first = std::max(a[i].first, b[j].first);
        char32_t const last = std::min(a[i].last, b[j].last);
        if (first <= last)
            result.push_back({first, last});
        if (a[i].last < b[j].last)
            ++i;
        else
            ++j;
    }
    return result;
}

std::vector<Range> complemented(std::span<const Range> ranges) {
    std::vector<Range> result;
    char32_t next = 0;
    for (const Range& range : ranges) {
        if (range.first > next)
            result.push_back({next, range.first - 1});
        next = range.last + 1;
    }
    if (next <= CodePointSet::max_code_point)
        result.push_back({next, CodePointSet::max_code_point});
    return result;
}

} // namespace

CodePointSet CodePointSet::from_sorted_ranges(std::span<const Range> ranges) {
    CodePointSet set;
    set.m_ranges.assign(ranges.begin(), ranges.end());
    return set;
}

void CodePointSet::add(char32_t first, char32_t last) {
    Range const range{first, last};
    m_ranges = united(m_ranges, std::span(&range, 1));
}

void CodePointSet::add_all(const CodePointSet& other) {
    m_ranges = united(m_ranges, other.m_ranges);
}

void CodePointSet::retain_all(const CodePointSet& other) {
    m_ranges = intersected(m_ranges, other.m_ranges);
}

void CodePointSet::remove_all(const CodePointSet& other) {
    m_ranges = intersected(m_ranges, complemented(other.m_ranges));
}

void CodePointSet::remove(char32_t first, char32_t last) {
    Range const range{first, last};
    m_ranges = intersected(m_ranges, complemented(std::span(&range, 1)));
}

void CodePointSet::complement() {
    m_ranges = complemented(m_ranges);
}

void CodePointSet::close_over_case() {
    auto const& closures = unicode_tables::case_closures;
    std::vector<char32_t> others;
    for (const Range& range : m_ranges) {
        auto entry = std::ranges::lower_bound(closures, range.first, {},
                                              &unicode_tables::CaseClosure::code_point);
        for (; entry != closures.end() && entry->code_point <= range.last; ++entry)
            others.insert(others.end(), entry->others.begin(), entry->others.end());
    }
    std::ranges::sort(others);
    std::vector<Range> added;
    for (char32_t const code_point : others)
        append(added, {code_point, code_point});
    m_ranges = united(m_ranges, added);
}

bool CodePointSet::contains(char32_t code_point) const {
    return ranges_contain(m_ranges, code_point);
}

bool operator==(const CodePointSet& a, const CodePointSet& b) {
    return std::ranges::equal(a.m_ranges, b.m_ranges, [](const Range& x, const Range& y) {
        return x.first == y.first && x.last == y.last;
    });
}

bool ranges_contain(std::span<const CodePointSet::Range> ranges, char32_t code_point) {
    auto const after = std::ranges::upper_bound(ranges, code_point, {}, &Range::first);
    return after != ranges.begin() && code_point <= std::prev(after)->last;
}

} // namespace url_pattern::detail
