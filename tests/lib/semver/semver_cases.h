#pragma once

// The versions the semver tests run, shared with the fuzz target's seed writer so that the
// fuzzer starts from every case the tests know.

#include "lib/semver/semver.h"

#include <array>
#include <string_view>

namespace semver::testing {

// Valid versions, most of them quoted in the text of Semantic Versioning 2.0.0.
inline constexpr std::array<std::string_view, 19> valid_versions = {
    "0.0.0",
    "0.1.2",
    "1.9.0",
    "1.10.0",
    "1.11.0",
    "1.0.0-alpha",
    "1.0.0-alpha.1",
    "1.0.0-0.3.7",
    "1.0.0-x.7.z.92",
    "1.0.0-x-y-z.--",
    "1.0.0-alpha+001",
    "1.0.0+20130313144700",
    "1.0.0-beta+exp.sha.5114f85",
    "1.0.0+21AF26D3----117B344092BD",
    "1.0.0-0A.is.legal",
    "1.0.0-rc.1+build.1",
    "2.0.0-rc.1+build.123",
    "1.2.3----RC-SNAPSHOT.12.9.1--.12+788",
    "18446744073709551615.0.0",
};

struct InvalidCase {
    std::string_view text;
    ParseErrorKind kind;
    std::size_t position;
};

inline constexpr std::array<InvalidCase, 26> invalid_versions = {{
    {"", ParseErrorKind::Empty, 0},
    {"1", ParseErrorKind::ExpectedDot, 1},
    {"1.2", ParseErrorKind::ExpectedDot, 3},
    {"1.2.", ParseErrorKind::ExpectedNumber, 4},
    {".1.2", ParseErrorKind::ExpectedNumber, 0},
    {"1..2", ParseErrorKind::ExpectedNumber, 2},
    {"1.2.3.4", ParseErrorKind::InvalidCharacter, 5},
    {"v1.2.3", ParseErrorKind::ExpectedNumber, 0},
    {" 1.2.3", ParseErrorKind::ExpectedNumber, 0},
    {"1.2.3 ", ParseErrorKind::InvalidCharacter, 5},
    {"-1.2.3", ParseErrorKind::ExpectedNumber, 0},
    // "A normal version number MUST take the form X.Y.Z where X, Y, and Z are non-negative
    // integers, and MUST NOT contain leading zeroes."
    {"01.1.1", ParseErrorKind::LeadingZero, 0},
    {"1.01.1", ParseErrorKind::LeadingZero, 2},
    {"1.1.01", ParseErrorKind::LeadingZero, 4},
    {"18446744073709551616.0.0", ParseErrorKind::NumberTooLarge, 0},
    // "Identifiers MUST NOT be empty. Numeric identifiers MUST NOT include leading zeroes."
    {"1.2.3-", ParseErrorKind::EmptyIdentifier, 6},
    {"1.2.3-alpha..1", ParseErrorKind::EmptyIdentifier, 12},
    {"1.2.3-alpha.", ParseErrorKind::EmptyIdentifier, 12},
    {"1.2.3-01", ParseErrorKind::LeadingZero, 6},
    {"1.2.3-alpha.00", ParseErrorKind::LeadingZero, 12},
    {"1.2.3+", ParseErrorKind::EmptyIdentifier, 6},
    {"1.2.3+build..1", ParseErrorKind::EmptyIdentifier, 12},
    {"1.2.3-alpha_beta", ParseErrorKind::InvalidCharacter, 11},
    {"1.2.3-\xCE\xB1", ParseErrorKind::InvalidCharacter, 6},
    {"1.2.3+build+1", ParseErrorKind::InvalidCharacter, 11},
    {std::string_view("1.2.3+b\0c", 9), ParseErrorKind::InvalidCharacter, 7},
}};

} // namespace semver::testing
