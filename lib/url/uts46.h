#pragma once

// Not part of the library's interface: domain-to-ASCII's use of Unicode ToASCII
// (lib/url/uts46.cpp).

#include "lib/url/url.h"

#include <expected>
#include <string>
#include <string_view>

namespace url::detail {

// https://url.spec.whatwg.org/#concept-domain-to-ascii, step 2: Unicode ToASCII of UTS #46 with
// CheckHyphens false, CheckBidi true, CheckJoiners true, UseSTD3ASCIIRules and VerifyDnsLength
// beStrict, Transitional_Processing false, on a domain that is valid UTF-8.
std::expected<std::string, ParseError> uts46_to_ascii(std::string_view domain, BeStrict be_strict);

} // namespace url::detail
