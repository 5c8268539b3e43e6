#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

// Semantic versions after Semantic Versioning 2.0.0 (https://semver.org/, version 2.0.0):
// a strict parser and the standard's precedence.
namespace semver {

struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    // The dot-separated identifiers after "-" and after "+", without the separators.
    std::vector<std::string> pre_release;
    std::vector<std::string> build;

    // The version written out again; parse(to_string()) gives back the same value.
    std::string to_string() const;

    // Identity of every part, build metadata included. Precedence is compare_precedence().
    friend bool operator==(const Version&, const Version&) = default;
};

enum class ParseErrorKind {
    Empty,            // the text is empty
    ExpectedNumber,   // a core component (major, minor or patch) is missing or not a number
    ExpectedDot,      // the core is not three components joined by "."
    LeadingZero,      // a numeric core component or pre-release identifier starts with "0"
    NumberTooLarge,   // a core component does not fit in 64 bits
    EmptyIdentifier,  // a pre-release or build identifier is empty
    InvalidCharacter, // a character outside [0-9A-Za-z-] in an identifier, or after the core
};

struct ParseError {
    ParseErrorKind kind;
    // The byte offset in the text where the fault was found.
    std::size_t position;

    // "leading zero in a numeric identifier at offset 2", for example.
    std::string message() const;
    friend bool operator==(const ParseError&, const ParseError&) = default;
};

std::expected<Version, ParseError> parse(std::string_view text);

// Precedence (rule 11): the core numerically, then a version with a pre-release part below the
// same core without one, then the pre-release identifiers one by one. Build metadata is ignored,
// so two versions that differ only there are equivalent.
std::weak_ordering compare_precedence(const Version& left, const Version& right);

} // namespace semver
