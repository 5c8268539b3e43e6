#include "lib/glob/glob.h"

#include <cstdint>

namespace glob {

namespace {

using Character = Pattern::Character;

// Stray bytes are mapped past the last Unicode code point so that they never equal a decoded
// character (a label with a broken byte must not match a pattern holding U+FFFD, for instance).
constexpr Character stray_byte_base = 0x110000;

// Decodes the character at `index` and advances `index` past it. A byte that does not start a
// well-formed UTF-8 sequence (overlong forms and surrogates included) is one character on its own.
Character next_character(std::string_view text, std::size_t& index) {
    auto const byte_at = [&](std::size_t at) { return static_cast<std::uint8_t>(text[at]); };
    std::uint8_t const lead = byte_at(index);
    auto const stray = [&] {
        ++index;
        return stray_byte_base + lead;
    };
    if (lead < 0x80) {
        ++index;
        return lead;
    }
    std::size_t length = 0;
    Character value = 0;
    Character minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1Fu;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0Fu;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07u;
        minimum = 0x10000;
    } else {
        return stray();
    }
    if (index + length > text.size())
        return stray();
    for (std::size_t i = 1; i < length; ++i) {
        std::uint8_t const continuation = byte_at(index + i);
        if ((continuation & 0xC0u) != 0x80u)
            return stray();
        value = (value << 6u) | (continuation & 0x3Fu);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return stray();
    index += length;
    return value;
}

std::vector<Character> decode(std::string_view text) {
    std::vector<Character> characters;
    characters.reserve(text.size());
    for (std::size_t index = 0; index < text.size();)
        characters.push_back(next_character(text, index));
    return characters;
}

std::string describe_position(std::size_t offset) {
    return " at byte offset " + std::to_string(offset);
}

bool class_contains(Pattern::Class const& character_class, Character character) {
    bool found = false;
    for (auto const& range : character_class.ranges) {
        if (character >= range.first && character <= range.last) {
            found = true;
            break;
        }
    }
    return character_class.negated == Pattern::Negated::Yes ? !found : found;
}

bool element_matches(Pattern::Element const& element, Character character) {
    if (auto const* literal = std::get_if<Pattern::Literal>(&element))
        return literal->character == character;
    if (std::holds_alternative<Pattern::AnyCharacter>(element))
        return true;
    if (auto const* character_class = std::get_if<Pattern::Class>(&element))
        return class_contains(*character_class, character);
    return false;
}

// Parses the class whose opening bracket is at `index`; on success `index` is past its closing
// bracket.
std::expected<Pattern::Class, Error> parse_class(std::string_view pattern, std::size_t& index) {
    std::size_t const opening = index;
    ++index;
    Pattern::Class result{{}, Pattern::Negated::No};
    if (index < pattern.size() && (pattern[index] == '!' || pattern[index] == '^')) {
        result.negated = Pattern::Negated::Yes;
        ++index;
    }
    // A closing bracket right at the start is a member, since an empty class would match nothing
    // and is more likely a typo than an intent.
    bool at_start = true;
    auto const unterminated = [&] {
        return std::unexpected(Error{"unterminated character class" + describe_position(opening)});
    };
    // Reads one member character, honouring escapes.
    auto const read_member = [&]() -> std::expected<Character, Error> {
        if (pattern[index] == '\\') {
            ++index;
            if (index >= pattern.size())
                return unterminated();
        }
        return next_character(pattern, index);
    };
    while (true) {
        if (index >= pattern.size())
            return unterminated();
        if (pattern[index] == ']' && !at_start) {
            ++index;
            return result;
        }
        at_start = false;
        std::size_t const member_offset = index;
        auto const first = read_member();
        if (!first)
            return std::unexpected(first.error());
        // A '-' between two members makes a range; before the closing bracket it is a member.
        if (index + 1 < pattern.size() && pattern[index] == '-' && pattern[index + 1] != ']') {
            ++index;
            auto const last = read_member();
            if (!last)
                return std::unexpected(last.error());
            if (*last < *first)
                return std::unexpected(
                    Error{"reversed range in character class" + describe_position(member_offset)});
            result.ranges.push_back({*first, *last});
        } else {
            result.ranges.push_back({*first, *first});
        }
    }
}

} // namespace

std::expected<Pattern, Error> Pattern::compile(std::string_view pattern) {
    Pattern result;
    result.m_source = std::string(pattern);
    std::string exact;
    bool has_wildcards = false;
    for (std::size_t index = 0; index < pattern.size();) {
        char const byte = pattern[index];
        if (byte == '*') {
            has_wildcards = true;
            // Consecutive stars match the same as one; keeping one keeps matching linear.
            if (result.m_elements.empty() ||
                !std::holds_alternative<AnyRun>(result.m_elements.back()))
                result.m_elements.emplace_back(AnyRun{});
            ++index;
        } else if (byte == '?') {
            has_wildcards = true;
            result.m_elements.emplace_back(AnyCharacter{});
            ++index;
        } else if (byte == '[') {
            has_wildcards = true;
            auto character_class = parse_class(pattern, index);
            if (!character_class)
                return std::unexpected(character_class.error());
            result.m_elements.emplace_back(std::move(*character_class));
        } else {
            if (byte == '\\') {
                if (index + 1 >= pattern.size())
                    return std::unexpected(Error{"escape character at the end of the pattern" +
                                                 describe_position(index)});
                ++index;
            }
            std::size_t const start = index;
            result.m_elements.emplace_back(Literal{next_character(pattern, index)});
            exact.append(pattern.substr(start, index - start));
        }
    }
    if (!has_wildcards)
        result.m_exact = std::move(exact);
    return result;
}

bool Pattern::matches(std::string_view label) const {
    if (m_exact)
        return label == *m_exact;

    std::vector<Character> const text = decode(label);
    std::size_t element = 0;
    std::size_t position = 0;
    // The most recent star and the label position it currently stops at. Only the most recent star
    // ever needs revisiting: whatever an earlier star could still absorb, the later one can absorb
    // as well, which keeps the work bounded by elements times characters.
    std::optional<std::size_t> star_element;
    std::size_t star_position = 0;
    while (position < text.size()) {
        if (element < m_elements.size() && std::holds_alternative<AnyRun>(m_elements[element])) {
            star_element = element;
            star_position = position;
            ++element;
        } else if (element < m_elements.size() &&
                   element_matches(m_elements[element], text[position])) {
            ++element;
            ++position;
        } else if (star_element) {
            element = *star_element + 1;
            position = ++star_position;
        } else {
            return false;
        }
    }
    while (element < m_elements.size() && std::holds_alternative<AnyRun>(m_elements[element]))
        ++element;
    return element == m_elements.size();
}

} // namespace glob
