#pragma once

// Glob patterns for short labels (window labels and the like).
//
//   *       any run of characters, the empty run included
//   ?       any one character (one UTF-8 code point)
//   [...]   one character of a class: single characters and ranges such as a-z; [!...] or [^...]
//           negates the class; a ] right after the opening [ (or after ! or ^) is a member
//   \c      the character c itself, inside or outside a class
//
// A pattern without wildcards matches only the identical label (case-sensitive, byte for byte).
// Matching runs in time proportional to the pattern length times the label length, whatever the
// pattern: a pattern such as "*a*a*a*b" never backtracks exponentially.
// Bytes that are not valid UTF-8 are each one character, matched only by themselves, by ? and by *,
// and by negated classes.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace glob {

struct Error {
    std::string message;
    bool operator==(const Error&) const = default;
};

class Pattern {
public:
    static std::expected<Pattern, Error> compile(std::string_view pattern);

    bool matches(std::string_view label) const;

    // The pattern text this was compiled from.
    const std::string& source() const { return m_source; }

    // A character of the pattern or label: a Unicode code point, or a stray byte of invalid
    // UTF-8 mapped above the Unicode range so that it only equals itself.
    using Character = char32_t;

    struct Literal {
        Character character;
    };
    struct AnyCharacter {};
    struct AnyRun {};
    struct Range {
        Character first;
        Character last;
    };
    enum class Negated { No, Yes };
    struct Class {
        std::vector<Range> ranges;
        Negated negated;
    };
    using Element = std::variant<Literal, AnyCharacter, AnyRun, Class>;

private:
    Pattern() = default;

    std::string m_source;
    std::vector<Element> m_elements;
    // When the pattern has no wildcard, the one label it matches (escapes removed); matching is
    // then a plain comparison.
    std::optional<std::string> m_exact;
};

} // namespace glob
