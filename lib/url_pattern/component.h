#pragma once

// https://urlpattern.spec.whatwg.org/#compile-a-component and the execution of a component's
// regular expression (RegExpBuiltinExec in the standard), on PCRE2.

#include "lib/url_pattern/pattern_parser.h"
#include "lib/url_pattern/url_pattern.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace url_pattern::detail {

// https://urlpattern.spec.whatwg.org/#compile-a-component
std::expected<Component, Error> compile_component(std::string_view input,
                                                  const EncodingCallback& encoding_callback,
                                                  const Options& options);

// The capturing groups of a successful match, indexed by group number (index 0 is the whole
// match); an absent value is a group that did not take part. Null when the input does not match.
// A match that runs into PCRE2's match or depth limits counts as no match, so a hostile pattern
// fails closed instead of running for ever.
std::optional<std::vector<std::optional<std::string>>> execute(const Component& component,
                                                               std::string_view input);

// Whether the input matches, without collecting the captures.
bool matches(const Component& component, std::string_view input);

// https://urlpattern.spec.whatwg.org/#protocol-component-matches-a-special-scheme
bool protocol_component_matches_special_scheme(const Component& protocol_component);

} // namespace url_pattern::detail
