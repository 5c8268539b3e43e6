#include "lib/semver/semver.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace semver {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_identifier_character(char c) {
    return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

bool is_numeric(std::string_view identifier) {
    return std::ranges::all_of(identifier, is_digit);
}

class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    std::expected<Version, ParseError> run() {
        if (m_text.empty()) {
            return fail(ParseErrorKind::Empty);
        }
        Version version;
        // <version core> ::= <major> "." <minor> "." <patch>
        std::uint64_t* const core[] = {&version.major, &version.minor, &version.patch};
        for (std::size_t index = 0; index < 3; ++index) {
            if (index > 0) {
                if (at_end() || peek() != '.') {
                    return fail(ParseErrorKind::ExpectedDot);
                }
                ++m_position;
            }
            auto number = parse_core_number();
            if (!number) {
                return std::unexpected(number.error());
            }
            *core[index] = *number;
        }
        if (!at_end() && peek() == '-') {
            ++m_position;
            if (auto parsed = parse_identifiers(version.pre_release, Part::PreRelease); !parsed) {
                return std::unexpected(parsed.error());
            }
        }
        if (!at_end() && peek() == '+') {
            ++m_position;
            if (auto parsed = parse_identifiers(version.build, Part::Build); !parsed) {
                return std::unexpected(parsed.error());
            }
        }
        if (!at_end()) {
            return fail(ParseErrorKind::InvalidCharacter);
        }
        return version;
    }

private:
    enum class Part { PreRelease, Build };

    bool at_end() const { return m_position >= m_text.size(); }
    char peek() const { return m_text[m_position]; }
    std::unexpected<ParseError> fail(ParseErrorKind kind) const {
        return std::unexpected(ParseError{kind, m_position});
    }
    std::unexpected<ParseError> fail_at(ParseErrorKind kind, std::size_t position) const {
        return std::unexpected(ParseError{kind, position});
    }

    // <numeric identifier> ::= "0" | <positive digit> | <positive digit> <digits>
    std::expected<std::uint64_t, ParseError> parse_core_number() {
        const std::size_t start = m_position;
        std::uint64_t value = 0;
        while (!at_end() && is_digit(peek())) {
            const auto digit = static_cast<std::uint64_t>(peek() - '0');
            if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
                return fail_at(ParseErrorKind::NumberTooLarge, start);
            }
            value = value * 10 + digit;
            ++m_position;
        }
        if (m_position == start) {
            return fail(ParseErrorKind::ExpectedNumber);
        }
        if (m_position - start > 1 && m_text[start] == '0') {
            return fail_at(ParseErrorKind::LeadingZero, start);
        }
        return value;
    }

    // <dot-separated pre-release identifiers> and <dot-separated build identifiers>: one or more
    // non-empty identifiers of [0-9A-Za-z-]; numeric pre-release identifiers have no leading
    // zero, build identifiers may ("+001" is valid).
    std::expected<void, ParseError> parse_identifiers(std::vector<std::string>& out, Part part) {
        while (true) {
            const std::size_t start = m_position;
            while (!at_end() && is_identifier_character(peek())) {
                ++m_position;
            }
            const std::string_view identifier = m_text.substr(start, m_position - start);
            if (identifier.empty()) {
                return at_end() || peek() == '.' || peek() == '+'
                           ? fail(ParseErrorKind::EmptyIdentifier)
                           : fail(ParseErrorKind::InvalidCharacter);
            }
            if (part == Part::PreRelease && identifier.size() > 1 && identifier[0] == '0' &&
                is_numeric(identifier)) {
                return fail_at(ParseErrorKind::LeadingZero, start);
            }
            out.emplace_back(identifier);
            if (at_end() || peek() != '.') {
                return {};
            }
            ++m_position;
        }
    }

    std::string_view m_text;
    std::size_t m_position = 0;
};

// Numeric identifiers have no leading zeros, so the longer one is the larger, and equal lengths
// compare digit by digit. This holds for numbers of any length.
std::weak_ordering compare_numeric(std::string_view left, std::string_view right) {
    if (left.size() != right.size()) {
        return left.size() <=> right.size();
    }
    return left <=> right;
}

} // namespace

std::string Version::to_string() const {
    std::string text =
        std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
    const auto append = [&text](char separator, const std::vector<std::string>& identifiers) {
        for (std::size_t index = 0; index < identifiers.size(); ++index) {
            text += index == 0 ? separator : '.';
            text += identifiers[index];
        }
    };
    append('-', pre_release);
    append('+', build);
    return text;
}

std::string ParseError::message() const {
    std::string_view what;
    switch (kind) {
    case ParseErrorKind::Empty:
        what = "empty version";
        break;
    case ParseErrorKind::ExpectedNumber:
        what = "expected a number";
        break;
    case ParseErrorKind::ExpectedDot:
        what = "expected \".\" between major, minor and patch";
        break;
    case ParseErrorKind::LeadingZero:
        what = "leading zero in a numeric identifier";
        break;
    case ParseErrorKind::NumberTooLarge:
        what = "number too large";
        break;
    case ParseErrorKind::EmptyIdentifier:
        what = "empty identifier";
        break;
    case ParseErrorKind::InvalidCharacter:
        what = "invalid character";
        break;
    }
    return std::string(what) + " at offset " + std::to_string(position);
}

std::expected<Version, ParseError> parse(std::string_view text) {
    return Parser(text).run();
}

// https://semver.org/ (version 2.0.0), item 11: precedence.
std::weak_ordering compare_precedence(const Version& left, const Version& right) {
    // 11.2. Major, minor and patch versions are always compared numerically.
    if (const auto core = std::tie(left.major, left.minor, left.patch) <=>
                          std::tie(right.major, right.minor, right.patch);
        core != 0) {
        return core;
    }
    // 11.3. When major, minor, and patch are equal, a pre-release version has lower precedence
    // than a normal version.
    if (left.pre_release.empty() || right.pre_release.empty()) {
        return left.pre_release.empty() <=> right.pre_release.empty();
    }
    // 11.4. Precedence for two pre-release versions with the same major, minor, and patch
    // version MUST be determined by comparing each dot separated identifier from left to right
    // until a difference is found.
    const std::size_t common = std::min(left.pre_release.size(), right.pre_release.size());
    for (std::size_t index = 0; index < common; ++index) {
        const std::string_view a = left.pre_release[index];
        const std::string_view b = right.pre_release[index];
        const bool a_numeric = is_numeric(a);
        const bool b_numeric = is_numeric(b);
        std::weak_ordering order = std::weak_ordering::equivalent;
        if (a_numeric && b_numeric) {
            // 11.4.1. Identifiers consisting of only digits are compared numerically.
            order = compare_numeric(a, b);
        } else if (a_numeric != b_numeric) {
            // 11.4.3. Numeric identifiers always have lower precedence than non-numeric ones.
            order = a_numeric ? std::weak_ordering::less : std::weak_ordering::greater;
        } else {
            // 11.4.2. Identifiers with letters or hyphens are compared lexically in ASCII order.
            order = a <=> b;
        }
        if (order != 0) {
            return order;
        }
    }
    // 11.4.4. A larger set of pre-release fields has a higher precedence than a smaller set, if
    // all of the preceding identifiers are equal.
    return left.pre_release.size() <=> right.pre_release.size();
}

} // namespace semver
