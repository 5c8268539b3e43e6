#pragma once

// https://urlpattern.spec.whatwg.org/#parsing-pattern-strings and the conversions of part lists to
// regular expressions and back to pattern strings.

#include "lib/url_pattern/url_pattern.h"

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace url_pattern::detail {

// https://urlpattern.spec.whatwg.org/#part-type
enum class PartType { FixedText, Regexp, SegmentWildcard, FullWildcard };

// https://urlpattern.spec.whatwg.org/#part-modifier
enum class PartModifier { None, Optional, ZeroOrMore, OneOrMore };

// https://urlpattern.spec.whatwg.org/#part
struct Part {
    PartType type{PartType::FixedText};
    std::u32string value;
    PartModifier modifier{PartModifier::None};
    std::u32string name;
    std::u32string prefix;
    std::u32string suffix;
};

// https://urlpattern.spec.whatwg.org/#options
struct Options {
    // Each is one ASCII code point or empty.
    std::u32string delimiter_code_point;
    std::u32string prefix_code_point;
    IgnoreCase ignore_case{IgnoreCase::No};
};

// https://urlpattern.spec.whatwg.org/#default-options and its siblings.
Options default_options();
Options hostname_options();
Options pathname_options();

// https://urlpattern.spec.whatwg.org/#encoding-callback (UTF-8 in, UTF-8 out).
using EncodingCallback = std::function<std::expected<std::string, Error>(std::string_view)>;

// https://urlpattern.spec.whatwg.org/#parse-a-pattern-string
std::expected<std::vector<Part>, Error> parse_pattern_string(std::u32string_view input,
                                                             const Options& options,
                                                             const EncodingCallback& callback);

// https://urlpattern.spec.whatwg.org/#generate-a-regular-expression-and-name-list, extended with
// the position in the expression of each named part's capturing group, so that the group numbers
// can be found once the expression's own groups are counted.
struct GeneratedRegexp {
    std::u32string regexp;
    std::vector<std::u32string> name_list;
    std::vector<std::size_t> group_positions;
};
GeneratedRegexp generate_regular_expression_and_name_list(const std::vector<Part>& part_list,
                                                          const Options& options);

// https://urlpattern.spec.whatwg.org/#generate-a-pattern-string
std::u32string generate_pattern_string(const std::vector<Part>& part_list, const Options& options);

// https://urlpattern.spec.whatwg.org/#escape-a-pattern-string
std::u32string escape_pattern_string(std::u32string_view input);
// https://urlpattern.spec.whatwg.org/#escape-a-regexp-string
std::u32string escape_regexp_string(std::u32string_view input);

} // namespace url_pattern::detail
