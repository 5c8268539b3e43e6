#pragma once

// Translation of the JavaScript regular expressions that the URL Pattern Standard generates
// (compiled there with the "v" flag,
// https://tc39.es/ecma262/#sec-regexp-regular-expression-objects) into PCRE2 syntax with the same
// meaning.
//
// The translator parses the whole JavaScript grammar of the "v" flag and refuses what JavaScript
// refuses, since PCRE2 accepts much that JavaScript calls a syntax error (for example "\H" or
// "(?R)"). Everything it emits is explicit, so no PCRE2 option changes its meaning except
// PCRE2_CASELESS:
//   - literals are written as \x{...};
//   - "." is the class of everything but the JavaScript line terminators (PCRE2's "." depends on
//     its newline setting);
//   - \d, \s, \w and their complements, \p{...} and every [...] class are computed as sets of code
//     points (from the generated Unicode tables, unicode_tables.h) and written as explicit ranges;
//     the set operations of the "v" flag (nested classes, "&&", "--", \q{...}) are evaluated here.
//     Under ignoreCase, every set is first closed over case so that a complement stays correct;
//   - capturing group N (named or not) becomes the PCRE2 group named "jN" and every backreference
//     a reference to that name, because PCRE2 group names are restricted to ASCII word characters
//     and because the wrapper groups below shift PCRE2's numbering;
//   - JavaScript fails a quantifier iteration that matches the empty string once the minimum count
//     is reached; PCRE2 accepts it, which shows in the captures. A quantified group holding
//     captures, with a minimum of zero, is therefore wrapped as (?:(?<eK>...)(?C"eK"))? and the
//     callout fails the iteration when group eK is empty (see component.cpp);
//   - "^" and "$" keep their meaning because the expression is compiled with PCRE2_DOLLAR_ENDONLY;
//     the "m" and "s" modifier groups are rewritten into explicit assertions and classes.
// PCRE2_UCP is not used: JavaScript's \b, \d and \w are ASCII-only even with the "v" flag, which is
// PCRE2's behaviour without it; case-insensitive matching of non-ASCII letters comes from PCRE2_UTF
// alone.
//
// What PCRE2 (10.42) cannot express, and is reported as ErrorKind::Unsupported, mostly by PCRE2
// itself when it compiles the translation:
//   - lookbehind assertions whose alternatives are not each of fixed length;
//   - quantifier bounds above 65535;
//   - the same group name on several alternatives (allowed in JavaScript since ES2025);
//   - nesting deeper than PCRE2's parenthesis limit.
// A lone surrogate (for example \uD800) is translated to an atom that never matches, since inputs
// are Unicode scalar values and cannot contain one.
// One difference remains without an error: JavaScript resets the captures inside a quantified group
// at the start of each iteration, while PCRE2 keeps the value from an earlier iteration when a
// later one does not take part, so exec() can report a value where JavaScript reports undefined
// (for example the group of (?:(a)|b)+ against "ab").

#include "lib/url_pattern/url_pattern.h"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace url_pattern::detail {

struct TranslatedRegexp {
    // PCRE2 syntax, UTF-8.
    std::string pattern;
    // For each capturing group of the source in order, the position of its "(" in the source.
    std::vector<std::size_t> capture_positions;
    // How many empty-check wrapper groups, named e0, e1, ..., the pattern has.
    std::size_t empty_check_count{0};
};

// The PCRE2 name of JavaScript capturing group `number` (counted from 1).
std::string capture_name(std::size_t number);
// The PCRE2 name of the empty-check wrapper group `index` (counted from 0), also the callout string
// that follows it.
std::string empty_check_name(std::size_t index);

std::expected<TranslatedRegexp, Error> translate_regexp(std::u32string_view source,
                                                        IgnoreCase ignore_case);

} // namespace url_pattern::detail
