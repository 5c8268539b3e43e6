#include "lib/url_pattern/pattern_parser.h"

#include "lib/standard_assert/standard_assert.h"
#include "lib/unicode/ascii.h"
#include "lib/unicode/utf8.h"
#include "lib/url_pattern/tokenizer.h"
#include "lib/url_pattern/unicode.h"

#include <algorithm>
#include <optional>

namespace url_pattern::detail {

namespace {

// https://urlpattern.spec.whatwg.org/#full-wildcard-regexp-value
constexpr std::u32string_view full_wildcard_regexp_value = U".*";

// https://urlpattern.spec.whatwg.org/#generate-a-segment-wildcard-regexp
std::u32string generate_segment_wildcard_regexp(const Options& options) {
    // 1. Let result be "[^".
    std::u32string result = U"[^";
    // 2. Append the result of running escape a regexp string given options's delimiter code point
    //    to the end of result.
    result += escape_regexp_string(options.delimiter_code_point);
    // 3. Append "]+?" to the end of result.
    result += U"]+?";
    return result;
}

// https://urlpattern.spec.whatwg.org/#convert-a-modifier-to-a-string
std::u32string_view modifier_to_string(PartModifier modifier) {
    switch (modifier) {
    case PartModifier::ZeroOrMore:
        return U"*";
    case PartModifier::Optional:
        return U"?";
    case PartModifier::OneOrMore:
        return U"+";
    case PartModifier::None:
        break;
    }
    return U"";
}

// https://urlpattern.spec.whatwg.org/#pattern-parser
class PatternParser {
public:
    PatternParser(const Options& options, const EncodingCallback& callback)
        : m_encoding_callback(callback),
          m_segment_wildcard_regexp(generate_segment_wildcard_regexp(options)), m_options(options) {
    }

    std::expected<std::vector<Part>, Error> parse(std::u32string_view input);

private:
    // https://urlpattern.spec.whatwg.org/#try-to-consume-a-token
    const Token* try_to_consume_token(TokenType type) {
        // 1. Assert: parser's index is less than parser's token list size.
        STANDARD_ASSERT(m_index < m_token_list.size());
        // 2. Let next token be parser's token list[parser's index].
        const Token& next_token = m_token_list[m_index];
        // 3. If next token's type is not type return null.
        if (next_token.type != type)
            return nullptr;
        // 4. Increment parser's index by 1.
        ++m_index;
        // 5. Return next token.
        return &next_token;
    }

    // https://urlpattern.spec.whatwg.org/#try-to-consume-a-modifier-token
    const Token* try_to_consume_modifier_token() {
        if (const Token* token = try_to_consume_token(TokenType::OtherModifier))
            return token;
        return try_to_consume_token(TokenType::Asterisk);
    }

    // https://urlpattern.spec.whatwg.org/#try-to-consume-a-regexp-or-wildcard-token
    const Token* try_to_consume_regexp_or_wildcard_token(const Token* name_token) {
        const Token* token = try_to_consume_token(TokenType::Regexp);
        if (name_token == nullptr && token == nullptr)
            token = try_to_consume_token(TokenType::Asterisk);
        return token;
    }

    // https://urlpattern.spec.whatwg.org/#consume-a-required-token
    std::expected<const Token*, Error> consume_required_token(TokenType type) {
        const Token* result = try_to_consume_token(type);
        if (result == nullptr) {
            const Token& found = m_token_list[m_index];
            return std::unexpected(Error{"invalid pattern: unexpected " + describe_token(found) +
                                         " at code point " + std::to_string(found.index)});
        }
        return result;
    }

    static std::string describe_token(const Token& token) {
        if (token.type == TokenType::End)
            return "end of pattern";
        // Built by appending: g++ 12 at -O3 reports a false -Wrestrict for "literal" + string
        // (https://gcc.gnu.org/bugzilla/show_bug.cgi?id=105651).
        std::string description = "\"";
        description.append(unicode::encode_utf8(token.value));
        description.push_back('"');
        return description;
    }

    // https://urlpattern.spec.whatwg.org/#consume-text
    std::u32string consume_text() {
        std::u32string result;
        while (true) {
            const Token* token = try_to_consume_token(TokenType::Char);
            if (token == nullptr)
                token = try_to_consume_token(TokenType::EscapedChar);
            if (token == nullptr)
                break;
            result += token->value;
        }
        return result;
    }

    std::expected<std::u32string, Error> encode(std::u32string_view value) const {
        auto encoded = m_encoding_callback(unicode::encode_utf8(value));
        if (!encoded)
            return std::unexpected(encoded.error());
        return unicode::decode_utf8(*encoded);
    }

    // https://urlpattern.spec.whatwg.org/#maybe-add-a-part-from-the-pending-fixed-value
    std::expected<void, Error> maybe_add_part_from_pending_fixed_value() {
        // 1. If parser's pending fixed value is the empty string, then return.
        if (m_pending_fixed_value.empty())
            return {};
        // 2. Let encoded value be the result of running parser's encoding callback given parser's
        //    pending fixed value.
        auto encoded_value = encode(m_pending_fixed_value);
        if (!encoded_value)
            return std::unexpected(encoded_value.error());
        // 3. Set parser's pending fixed value to the empty string.
        m_pending_fixed_value.clear();
        // 4. Let part be a new part whose type is "fixed-text", value is encoded value, and
        //    modifier is "none".
        // 5. Append part to parser's part list.
        m_part_list.push_back(
            Part{PartType::FixedText, std::move(*encoded_value), PartModifier::None, {}, {}, {}});
        return {};
    }

    std::expected<void, Error> add_part(std::u32string_view prefix, const Token* name_token,
                                        const Token* regexp_or_wildcard_token,
                                        std::u32string_view suffix, const Token* modifier_token);

    // https://urlpattern.spec.whatwg.org/#is-a-duplicate-name
    bool is_duplicate_name(std::u32string_view name) const {
        return std::ranges::any_of(m_part_list,
                                   [&](const Part& part) { return part.name == name; });
    }

    const EncodingCallback& m_encoding_callback;
    std::u32string m_segment_wildcard_regexp;
    const Options& m_options;
    std::vector<Token> m_token_list;
    std::vector<Part> m_part_list;
    std::u32string m_pending_fixed_value;
    std::size_t m_index{0};
    std::size_t m_next_numeric_name{0};
};

// https://urlpattern.spec.whatwg.org/#add-a-part
std::expected<void, Error> PatternParser::add_part(std::u32string_view prefix,
                                                   const Token* name_token,
                                                   const Token* regexp_or_wildcard_token,
                                                   std::u32string_view suffix,
                                                   const Token* modifier_token) {
    // 1. Let modifier be "none".
    PartModifier modifier = PartModifier::None;
    // 2. If modifier token is not null:
    if (modifier_token != nullptr) {
        if (modifier_token->value == U"?")
            modifier = PartModifier::Optional;
        else if (modifier_token->value == U"*")
            modifier = PartModifier::ZeroOrMore;
        else if (modifier_token->value == U"+")
            modifier = PartModifier::OneOrMore;
    }
    // 3. If name token is null and regexp or wildcard token is null and modifier is "none":
    if (name_token == nullptr && regexp_or_wildcard_token == nullptr &&
        modifier == PartModifier::None) {
        // 1. Append prefix to the end of parser's pending fixed value.
        m_pending_fixed_value += prefix;
        // 2. Return.
        return {};
    }
    // 4. Run maybe add a part from the pending fixed value given parser.
    if (auto added = maybe_add_part_from_pending_fixed_value(); !added)
        return added;
    // 5. If name token is null and regexp or wildcard token is null:
    if (name_token == nullptr && regexp_or_wildcard_token == nullptr) {
        // 1. Assert: suffix is the empty string.
        STANDARD_ASSERT(suffix.empty());
        // 2. If prefix is the empty string, then return.
        if (prefix.empty())
            return {};
        // 3. Let encoded value be the result of running parser's encoding callback given prefix.
        auto encoded_value = encode(prefix);
        if (!encoded_value)
            return std::unexpected(encoded_value.error());
        // 4. Let part be a new part whose type is "fixed-text", value is encoded value, and
        //    modifier is modifier.
        // 5. Append part to parser's part list.
        m_part_list.push_back(
            Part{PartType::FixedText, std::move(*encoded_value), modifier, {}, {}, {}});
        // 6. Return.
        return {};
    }
    // 6. Let regexp value be the empty string.
    std::u32string regexp_value;
    // 7. If regexp or wildcard token is null, then set regexp value to parser's segment wildcard
    //    regexp.
    if (regexp_or_wildcard_token == nullptr)
        regexp_value = m_segment_wildcard_regexp;
    // 8. Otherwise if regexp or wildcard token's type is "asterisk", then set regexp value to the
    //    full wildcard regexp value.
    else if (regexp_or_wildcard_token->type == TokenType::Asterisk)
        regexp_value = full_wildcard_regexp_value;
    // 9. Otherwise set regexp value to regexp or wildcard token's value.
    else
        regexp_value = regexp_or_wildcard_token->value;
    // 10. Let type be "regexp".
    PartType type = PartType::Regexp;
    // 11. If regexp value is parser's segment wildcard regexp:
    if (regexp_value == m_segment_wildcard_regexp) {
        type = PartType::SegmentWildcard;
        regexp_value.clear();
    } else if (regexp_value == full_wildcard_regexp_value) {
        // 12. Otherwise if regexp value is the full wildcard regexp value:
        type = PartType::FullWildcard;
        regexp_value.clear();
    }
    // 13. Let name be the empty string.
    std::u32string name;
    // 14. If name token is not null, then set name to name token's value.
    if (name_token != nullptr) {
        name = name_token->value;
    } else if (regexp_or_wildcard_token != nullptr) {
        // 15. Otherwise if regexp or wildcard token is not null:
        // 1. Set name to parser's next numeric name, serialized.
        for (char const digit : std::to_string(m_next_numeric_name))
            name.push_back(static_cast<char32_t>(digit));
        // 2. Increment parser's next numeric name by 1.
        ++m_next_numeric_name;
    }
    // 16. If the result of running is a duplicate name given parser and name is true, then throw a
    //     TypeError.
    if (is_duplicate_name(name))
        return std::unexpected(
            Error{"invalid pattern: duplicate group name \"" + unicode::encode_utf8(name) + "\""});
    // 17. Let encoded prefix be the result of running parser's encoding callback given prefix.
    auto encoded_prefix = encode(prefix);
    if (!encoded_prefix)
        return std::unexpected(encoded_prefix.error());
    // 18. Let encoded suffix be the result of running parser's encoding callback given suffix.
    auto encoded_suffix = encode(suffix);
    if (!encoded_suffix)
        return std::unexpected(encoded_suffix.error());
    // 19. Let part be a new part whose type is type, value is regexp value, modifier is modifier,
    //     name is name, prefix is encoded prefix, and suffix is encoded suffix.
    // 20. Append part to parser's part list.
    m_part_list.push_back(Part{type, std::move(regexp_value), modifier, std::move(name),
                               std::move(*encoded_prefix), std::move(*encoded_suffix)});
    return {};
}

// https://urlpattern.spec.whatwg.org/#parse-a-pattern-string
std::expected<std::vector<Part>, Error> PatternParser::parse(std::u32string_view input) {
    // 2. Set parser's token list to the result of running tokenize given input and "strict".
    auto token_list = tokenize(input, TokenizePolicy::Strict);
    if (!token_list)
        return std::unexpected(token_list.error());
    m_token_list = std::move(*token_list);
    // 3. While parser's index is less than parser's token list's size:
    while (m_index < m_token_list.size()) {
        // 1. Let char token be the result of running try to consume a token given parser and
        //    "char".
        const Token* char_token = try_to_consume_token(TokenType::Char);
        // 2. Let name token be the result of running try to consume a token given parser and
        //    "name".
        const Token* name_token = try_to_consume_token(TokenType::Name);
        // 3. Let regexp or wildcard token be the result of running try to consume a regexp or
        //    wildcard token given parser and name token.
        const Token* regexp_or_wildcard_token = try_to_consume_regexp_or_wildcard_token(name_token);
        // 4. If name token is not null or regexp or wildcard token is not null:
        if (name_token != nullptr || regexp_or_wildcard_token != nullptr) {
            // 1. Let prefix be the empty string.
            std::u32string prefix;
            // 2. If char token is not null then set prefix to char token's value.
            if (char_token != nullptr)
                prefix = char_token->value;
            // 3. If prefix is not the empty string and not options's prefix code point:
            if (!prefix.empty() && prefix != m_options.prefix_code_point) {
                // 1. Append prefix to the end of parser's pending fixed value.
                m_pending_fixed_value += prefix;
                // 2. Set prefix to the empty string.
                prefix.clear();
            }
            // 4. Run maybe add a part from the pending fixed value given parser.
            if (auto added = maybe_add_part_from_pending_fixed_value(); !added)
                return std::unexpected(added.error());
            // 5. Let modifier token be the result of running try to consume a modifier token
            //    given parser.
            const Token* modifier_token = try_to_consume_modifier_token();
            // 6. Run add a part given parser, prefix, name token, regexp or wildcard token, the
            //    empty string, and modifier token.
            if (auto added =
                    add_part(prefix, name_token, regexp_or_wildcard_token, U"", modifier_token);
                !added)
                return std::unexpected(added.error());
            // 7. Continue.
            continue;
        }
        // 5. Let fixed token be char token.
        const Token* fixed_token = char_token;
        // 6. If fixed token is null, then set fixed token to the result of running try to consume
        //    a token given parser and "escaped-char".
        if (fixed_token == nullptr)
            fixed_token = try_to_consume_token(TokenType::EscapedChar);
        // 7. If fixed token is not null:
        if (fixed_token != nullptr) {
            m_pending_fixed_value += fixed_token->value;
            continue;
        }
        // 8. Let open token be the result of running try to consume a token given parser and
        //    "open".
        const Token* open_token = try_to_consume_token(TokenType::Open);
        // 9. If open token is not null:
        if (open_token != nullptr) {
            // 1. Set prefix be the result of running consume text given parser.
            std::u32string const prefix = consume_text();
            // 2. Set name token to the result of running try to consume a token given parser and
            //    "name".
            name_token = try_to_consume_token(TokenType::Name);
            // 3. Set regexp or wildcard token to the result of running try to consume a regexp or
            //    wildcard token given parser and name token.
            regexp_or_wildcard_token = try_to_consume_regexp_or_wildcard_token(name_token);
            // 4. Let suffix be the result of running consume text given parser.
            std::u32string const suffix = consume_text();
            // 5. Run consume a required token given parser and "close".
            if (auto close = consume_required_token(TokenType::Close); !close)
                return std::unexpected(close.error());
            // 6. Set modifier token to the result of running try to consume a modifier token given
            //    parser.
            const Token* modifier_token = try_to_consume_modifier_token();
            // 7. Run add a part given parser, prefix, name token, regexp or wildcard token,
            //    suffix, and modifier token.
            if (auto added =
                    add_part(prefix, name_token, regexp_or_wildcard_token, suffix, modifier_token);
                !added)
                return std::unexpected(added.error());
            // 8. Continue.
            continue;
        }
        // 10. Run maybe add a part from the pending fixed value given parser.
        if (auto added = maybe_add_part_from_pending_fixed_value(); !added)
            return std::unexpected(added.error());
        // 11. Run consume a required token given parser and "end".
        if (auto end = consume_required_token(TokenType::End); !end)
            return std::unexpected(end.error());
    }
    // 4. Return parser's part list.
    return std::move(m_part_list);
}

} // namespace

Options default_options() {
    return Options{U"", U"", IgnoreCase::No};
}
Options hostname_options() {
    return Options{U".", U"", IgnoreCase::No};
}
Options pathname_options() {
    return Options{U"/", U"/", IgnoreCase::No};
}

std::expected<std::vector<Part>, Error> parse_pattern_string(std::u32string_view input,
                                                             const Options& options,
                                                             const EncodingCallback& callback) {
    return PatternParser(options, callback).parse(input);
}

// https://urlpattern.spec.whatwg.org/#escape-a-regexp-string
std::u32string escape_regexp_string(std::u32string_view input) {
    std::u32string result;
    for (char32_t const c : input) {
        if (std::u32string_view(U".+*?^${}()[]|/\\").find(c) != std::u32string_view::npos)
            result.push_back(U'\\');
        result.push_back(c);
    }
    return result;
}

// https://urlpattern.spec.whatwg.org/#escape-a-pattern-string
std::u32string escape_pattern_string(std::u32string_view input) {
    std::u32string result;
    for (char32_t const c : input) {
        if (std::u32string_view(U"+*?:{}()\\").find(c) != std::u32string_view::npos)
            result.push_back(U'\\');
        result.push_back(c);
    }
    return result;
}

// https://urlpattern.spec.whatwg.org/#generate-a-regular-expression-and-name-list
GeneratedRegexp generate_regular_expression_and_name_list(const std::vector<Part>& part_list,
                                                          const Options& options) {
    GeneratedRegexp generated;
    // 1. Let result be "^".
    std::u32string& result = generated.regexp;
    result = U"^";
    // Records where the part's capturing group opens, which is the "(" appended next.
    auto const open_capture = [&] {
        generated.group_positions.push_back(result.size());
        result += U"(";
    };
    // 3. For each part of part list:
    for (const Part& part : part_list) {
        std::u32string_view const modifier = modifier_to_string(part.modifier);
        // 1. If part's type is "fixed-text":
        if (part.type == PartType::FixedText) {
            if (part.modifier == PartModifier::None) {
                result += escape_regexp_string(part.value);
            } else {
                result += U"(?:";
                result += escape_regexp_string(part.value);
                result += U")";
                result += modifier;
            }
            continue;
        }
        // 2. Assert: part's name is not the empty string.
        STANDARD_ASSERT(!part.name.empty());
        // 3. Append part's name to name list.
        generated.name_list.push_back(part.name);
        // 4. Let regexp value be part's value.
        std::u32string regexp_value = part.value;
        // 5. If part's type is "segment-wildcard", then set regexp value to the result of running
        //    generate a segment wildcard regexp given options.
        if (part.type == PartType::SegmentWildcard)
            regexp_value = generate_segment_wildcard_regexp(options);
        // 6. Otherwise if part's type is "full-wildcard", then set regexp value to full wildcard
        //    regexp value.
        else if (part.type == PartType::FullWildcard)
            regexp_value = full_wildcard_regexp_value;
        // 7. If part's prefix is the empty string and part's suffix is the empty string:
        if (part.prefix.empty() && part.suffix.empty()) {
            if (part.modifier == PartModifier::None || part.modifier == PartModifier::Optional) {
                open_capture();
                result += regexp_value;
                result += U")";
                result += modifier;
            } else {
                open_capture();
                result += U"(?:";
                result += regexp_value;
                result += U")";
                result += modifier;
                result += U")";
            }
            continue;
        }
        // 8. If part's modifier is "none" or "optional":
        if (part.modifier == PartModifier::None || part.modifier == PartModifier::Optional) {
            result += U"(?:";
            result += escape_regexp_string(part.prefix);
            open_capture();
            result += regexp_value;
            result += U")";
            result += escape_regexp_string(part.suffix);
            result += U")";
            result += modifier;
            continue;
        }
        // 9. Assert: part's modifier is "zero-or-more" or "one-or-more".
        STANDARD_ASSERT(part.modifier == PartModifier::ZeroOrMore ||
                        part.modifier == PartModifier::OneOrMore);
        // 10. Assert: part's prefix is not the empty string or part's suffix is not the empty
        //     string.
        STANDARD_ASSERT(!part.prefix.empty() || !part.suffix.empty());
        // 11.-22. Build (?:<prefix>((?:<regexp value>)(?:<suffix><prefix>(?:<regexp value>))*)
        //         <suffix>) followed by "?" when zero repetitions are allowed.
        result += U"(?:";
        result += escape_regexp_string(part.prefix);
        open_capture();
        result += U"(?:";
        result += regexp_value;
        result += U")(?:";
        result += escape_regexp_string(part.suffix);
        result += escape_regexp_string(part.prefix);
        result += U"(?:";
        result += regexp_value;
        result += U"))*)";
        result += escape_regexp_string(part.suffix);
        result += U")";
        if (part.modifier == PartModifier::ZeroOrMore)
            result += U"?";
    }
    // 4. Append "$" to the end of result.
    result += U"$";
    return generated;
}

// https://urlpattern.spec.whatwg.org/#generate-a-pattern-string
std::u32string generate_pattern_string(const std::vector<Part>& part_list, const Options& options) {
    // 1. Let result be the empty string.
    std::u32string result;
    // 3. For each index of index list:
    for (std::size_t index = 0; index < part_list.size(); ++index) {
        // 1. Let part be part list[index].
        const Part& part = part_list[index];
        // 2. Let previous part be part list[index - 1] if index is greater than 0, otherwise let
        //    it be null.
        const Part* previous_part = index > 0 ? &part_list[index - 1] : nullptr;
        // 3. Let next part be part list[index + 1] if index is less than index list's size - 1,
        //    otherwise let it be null.
        const Part* next_part = index + 1 < part_list.size() ? &part_list[index + 1] : nullptr;
        // 4. If part's type is "fixed-text" then:
        if (part.type == PartType::FixedText) {
            if (part.modifier == PartModifier::None) {
                result += escape_pattern_string(part.value);
                continue;
            }
            result += U"{";
            result += escape_pattern_string(part.value);
            result += U"}";
            result += modifier_to_string(part.modifier);
            continue;
        }
        // 5. Let custom name be true if part's name[0] is not an ASCII digit; otherwise false.
        bool const custom_name = !part.name.empty() && !unicode::is_ascii_digit(part.name[0]);
        // 6. Let needs grouping be true if at least one of the following are true, otherwise let
        //    it be false: part's suffix is not the empty string; part's prefix is not the empty
        //    string and is not options's prefix code point.
        bool needs_grouping = !part.suffix.empty() ||
                              (!part.prefix.empty() && part.prefix != options.prefix_code_point);
        // 7. If all of the following are true: needs grouping is false; custom name is true;
        //    part's type is "segment-wildcard"; part's modifier is "none"; next part is not null;
        //    next part's prefix is the empty string; and next part's suffix is the empty string:
        if (!needs_grouping && custom_name && part.type == PartType::SegmentWildcard &&
            part.modifier == PartModifier::None && next_part != nullptr &&
            next_part->prefix.empty() && next_part->suffix.empty()) {
            if (next_part->type == PartType::FixedText) {
                // 1. Set needs grouping to true if the result of running is a valid name code
                //    point given next part's value's first code point and the boolean false is
                //    true.
                if (!next_part->value.empty() &&
                    is_valid_name_code_point(next_part->value.front(), FirstCodePoint::No))
                    needs_grouping = true;
            } else {
                // 2. Set needs grouping to true if next part's name[0] is an ASCII digit.
                if (!next_part->name.empty() && unicode::is_ascii_digit(next_part->name.front()))
                    needs_grouping = true;
            }
        }
        // 8. If all of the following are true: needs grouping is false; part's prefix is the
        //    empty string; previous part is not null; previous part's type is "fixed-text"; and
        //    previous part's value's last code point is options's prefix code point, then set
        //    needs grouping to true.
        if (!needs_grouping && part.prefix.empty() && previous_part != nullptr &&
            previous_part->type == PartType::FixedText && !previous_part->value.empty() &&
            !options.prefix_code_point.empty() &&
            previous_part->value.back() == options.prefix_code_point.front())
            needs_grouping = true;
        // 9. Assert: part's name is not the empty string or null.
        STANDARD_ASSERT(!part.name.empty());
        // 10. If needs grouping is true, then append "{" to the end of result.
        if (needs_grouping)
            result += U"{";
        // 11. Append the result of running escape a pattern string given part's prefix to the end
        //     of result.
        result += escape_pattern_string(part.prefix);
        // 12. If custom name is true:
        if (custom_name) {
            result += U":";
            result += part.name;
        }
        // 13. If part's type is "regexp" then:
        if (part.type == PartType::Regexp) {
            result += U"(";
            result += part.value;
            result += U")";
        } else if (part.type == PartType::SegmentWildcard && !custom_name) {
            // 14. Otherwise if part's type is "segment-wildcard" and custom name is false:
            result += U"(";
            result += generate_segment_wildcard_regexp(options);
            result += U")";
        } else if (part.type == PartType::FullWildcard) {
            // 15. Otherwise if part's type is "full-wildcard":
            // 1. If custom name is false and one of the following is true: previous part is null;
            //    previous part's type is "fixed-text"; previous part's modifier is not "none";
            //    needs grouping is true; or part's prefix is not the empty string, then append
            //    "*" to the end of result.
            if (!custom_name &&
                (previous_part == nullptr || previous_part->type == PartType::FixedText ||
                 previous_part->modifier != PartModifier::None || needs_grouping ||
                 !part.prefix.empty())) {
                result += U"*";
            } else {
                // 2. Otherwise: append "(" + full wildcard regexp value + ")".
                result += U"(";
                result += full_wildcard_regexp_value;
                result += U")";
            }
        }
        // 16. If all of the following are true: part's type is "segment-wildcard"; custom name is
        //     true; part's suffix is not the empty string; and the result of running is a valid
        //     name code point given part's suffix's first code point and the boolean false is
        //     true, then append U+005C (\) to the end of result.
        if (part.type == PartType::SegmentWildcard && custom_name && !part.suffix.empty() &&
            is_valid_name_code_point(part.suffix.front(), FirstCodePoint::No))
            result += U"\\";
        // 17. Append the result of running escape a pattern string given part's suffix to the end
        //     of result.
        result += escape_pattern_string(part.suffix);
        // 18. If needs grouping is true, then append "}" to the end of result.
        if (needs_grouping)
            result += U"}";
        // 19. Append the result of running convert a modifier to a string given part's modifier
        //     to the end of result.
        result += modifier_to_string(part.modifier);
    }
    // 4. Return result.
    return result;
}

} // namespace url_pattern::detail
