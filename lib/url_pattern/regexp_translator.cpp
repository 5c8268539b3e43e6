#include "lib/url_pattern/regexp_translator.h"

#include "lib/unicode/ascii.h"
#include "lib/unicode/utf8.h"
#include "lib/url_pattern/unicode.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <set>

namespace url_pattern::detail {

namespace {

constexpr char32_t end_of_input = 0xFFFFFFFF;
constexpr std::size_t max_nesting = 200;
constexpr std::uint64_t max_quantifier_bound = 65535;

// An expression that never matches, usable as a quantified atom.
constexpr std::string_view never_matches = "(?:(?!))";

std::uint64_t digit_value(char32_t digit) {
    return digit - U'0';
}

std::string hex(char32_t code_point) {
    static constexpr std::string_view digits = "0123456789abcdef";
    std::string result;
    std::uint32_t value = code_point;
    do {
        result.insert(result.begin(), digits[value % 16]);
        value /= 16;
    } while (value != 0);
    return result;
}

// Every literal is written so that no PCRE2 option or following character changes its meaning.
std::string literal(char32_t code_point) {
    if (unicode::is_ascii_alphanumeric(code_point))
        return std::string(1, static_cast<char>(code_point));
    if (code_point >= 0xD800 && code_point <= 0xDFFF)
        return std::string(never_matches);
    return "\\x{" + hex(code_point) + "}";
}

// A set of code points and strings: the value of a class under the "v" flag.
struct ClassSet {
    CodePointSet code_points;
    // Strings whose length is not one (the empty string included); single code points live in
    // code_points.
    std::set<std::u32string> strings;
    // https://tc39.es/ecma262/#sec-static-semantics-maycontainstrings
    bool may_contain_strings{false};
};

void add_property(ClassSet& target, const unicode_tables::Property& property) {
    target.code_points.add_all(CodePointSet::from_sorted_ranges(property.code_points));
    for (std::u32string_view const text : property.strings)
        target.strings.emplace(text);
}

std::string emit_set(const ClassSet& set) {
    CodePointSet code_points(set.code_points);
    // PCRE2 refuses surrogates in UTF mode, and a Unicode scalar value input never holds one.
    code_points.remove(0xD800, 0xDFFF);
    std::string class_text;
    if (!code_points.empty()) {
        class_text = "[";
        for (const auto& [first, last] : code_points.ranges()) {
            class_text += "\\x{" + hex(first) + "}";
            if (last != first)
                class_text += "-\\x{" + hex(last) + "}";
        }
        class_text += "]";
    }
    if (set.strings.empty())
        return class_text.empty() ? std::string(never_matches) : class_text;
    // JavaScript tries the longest strings first, then single code points, then the empty string.
    std::vector<std::u32string> strings(set.strings.begin(), set.strings.end());
    std::ranges::sort(strings, [](const auto& a, const auto& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    std::string result = "(?:";
    bool has_empty = false;
    bool first = true;
    auto const separator = [&] {
        if (!first)
            result += "|";
        first = false;
    };
    for (const auto& text : strings) {
        if (text.empty()) {
            has_empty = true;
            continue;
        }
        separator();
        for (char32_t const code_point : text)
            result += literal(code_point);
    }
    if (!class_text.empty()) {
        separator();
        result += class_text;
    }
    if (has_empty)
        separator();
    result += ")";
    return result;
}

// https://tc39.es/ecma262/#table-binary-unicode-properties (canonical names and aliases).
constexpr std::string_view binary_property_names[] = {
    "ASCII",
    "ASCII_Hex_Digit",
    "AHex",
    "Alphabetic",
    "Alpha",
    "Any",
    "Assigned",
    "Bidi_Control",
    "Bidi_C",
    "Bidi_Mirrored",
    "Bidi_M",
    "Case_Ignorable",
    "CI",
    "Cased",
    "Changes_When_Casefolded",
    "CWCF",
    "Changes_When_Casemapped",
    "CWCM",
    "Changes_When_Lowercased",
    "CWL",
    "Changes_When_NFKC_Casefolded",
    "CWKCF",
    "Changes_When_Titlecased",
    "CWT",
    "Changes_When_Uppercased",
    "CWU",
    "Dash",
    "Default_Ignorable_Code_Point",
    "DI",
    "Deprecated",
    "Dep",
    "Diacritic",
    "Dia",
    "Emoji",
    "Emoji_Component",
    "EComp",
    "Emoji_Modifier",
    "EMod",
    "Emoji_Modifier_Base",
    "EBase",
    "Emoji_Presentation",
    "EPres",
    "Extended_Pictographic",
    "ExtPict",
    "Extender",
    "Ext",
    "Grapheme_Base",
    "Gr_Base",
    "Grapheme_Extend",
    "Gr_Ext",
    "Hex_Digit",
    "Hex",
    "IDS_Binary_Operator",
    "IDSB",
    "IDS_Trinary_Operator",
    "IDST",
    "ID_Continue",
    "IDC",
    "ID_Start",
    "IDS",
    "Ideographic",
    "Ideo",
    "Join_Control",
    "Join_C",
    "Logical_Order_Exception",
    "LOE",
    "Lowercase",
    "Lower",
    "Math",
    "Noncharacter_Code_Point",
    "NChar",
    "Pattern_Syntax",
    "Pat_Syn",
    "Pattern_White_Space",
    "Pat_WS",
    "Quotation_Mark",
    "QMark",
    "Radical",
    "Regional_Indicator",
    "RI",
    "Sentence_Terminal",
    "STerm",
    "Soft_Dotted",
    "SD",
    "Terminal_Punctuation",
    "Term",
    "Unified_Ideograph",
    "UIdeo",
    "Uppercase",
    "Upper",
    "Variation_Selector",
    "VS",
    "White_Space",
    "space",
    "XID_Continue",
    "XIDC",
    "XID_Start",
    "XIDS",
    // https://tc39.es/ecma262/#table-binary-unicode-properties-of-strings
    "Basic_Emoji",
    "Emoji_Keycap_Sequence",
    "RGI_Emoji_Modifier_Sequence",
    "RGI_Emoji_Flag_Sequence",
    "RGI_Emoji_Tag_Sequence",
    "RGI_Emoji_ZWJ_Sequence",
    "RGI_Emoji",
};

constexpr std::array<std::string_view, 7> properties_of_strings = {
    "Basic_Emoji",
    "Emoji_Keycap_Sequence",
    "RGI_Emoji_Modifier_Sequence",
    "RGI_Emoji_Flag_Sequence",
    "RGI_Emoji_Tag_Sequence",
    "RGI_Emoji_ZWJ_Sequence",
    "RGI_Emoji",
};

bool is_listed(std::string_view name) {
    return std::ranges::find(binary_property_names, name) != std::end(binary_property_names);
}

} // namespace

std::string capture_name(std::size_t number);
std::string empty_check_name(std::size_t index);

namespace {

class Translator {
public:
    Translator(std::u32string_view source, IgnoreCase ignore_case)
        : m_source(source), m_initial_ignore_case(ignore_case == IgnoreCase::Yes) {}

    std::expected<TranslatedRegexp, Error> run();

private:
    struct Flags {
        bool ignore_case{false};
        bool multiline{false};
        bool dot_all{false};
    };

    using Text = std::expected<std::string, Error>;

    char32_t peek(std::size_t ahead = 0) const {
        return m_position + ahead < m_source.size() ? m_source[m_position + ahead] : end_of_input;
    }
    bool at_end() const { return m_position >= m_source.size(); }
    bool eat(char32_t code_point) {
        if (peek() != code_point)
            return false;
        ++m_position;
        return true;
    }
    std::unexpected<Error> syntax_error(std::string_view what) const {
        return std::unexpected(Error{"invalid regular expression: " + std::string(what) +
                                     " at offset " + std::to_string(m_position)});
    }
    std::unexpected<Error> unsupported(std::string_view what) const {
        return std::unexpected(
            Error{"regular expression feature PCRE2 cannot express: " + std::string(what),
                  ErrorKind::Unsupported});
    }

    std::expected<void, Error> scan_groups();
    Text parse_disjunction(Flags flags);
    Text parse_alternative(Flags flags);
    Text parse_term(Flags flags);
    Text parse_atom(Flags flags);
    Text parse_group(Flags flags);
    struct Quantifier {
        std::string text;
        bool allows_zero{false};
    };
    std::expected<Quantifier, Error> parse_quantifier();
    Text parse_atom_escape(Flags flags);
    std::expected<char32_t, Error> parse_character_escape();
    std::expected<char32_t, Error> parse_unicode_escape();
    std::expected<std::u32string, Error> parse_group_name();
    std::expected<ClassSet, Error> parse_class_escape(char32_t kind, Flags flags);
    std::expected<ClassSet, Error> parse_property(bool negated, Flags flags);
    std::expected<ClassSet, Error> parse_class(Flags flags);
    std::expected<ClassSet, Error> parse_class_set_expression(Flags flags);
    enum class AllowRange { No, Yes };
    std::expected<ClassSet, Error> parse_class_operand(Flags flags, AllowRange allow_range,
                                                       bool* parsed_range = nullptr);
    std::expected<char32_t, Error> parse_class_set_character();
    std::expected<ClassSet, Error> parse_class_string_disjunction(Flags flags);
    std::expected<void, Error> enter();
    void leave() { --m_depth; }

    static ClassSet close_over_case(ClassSet set, Flags flags) {
        if (flags.ignore_case)
            set.code_points.close_over_case();
        return set;
    }

    std::u32string_view m_source;
    bool m_initial_ignore_case;
    std::size_t m_position{0};
    std::size_t m_depth{0};
    // Names of all capturing groups, in order (empty for unnamed groups), found before parsing so
    // that backreferences may point forward.
    std::vector<std::u32string> m_group_names;
    std::vector<std::size_t> m_capture_positions;
    std::size_t m_empty_checks{0};
};

std::expected<void, Error> Translator::enter() {
    if (++m_depth > max_nesting)
        return unsupported("nesting deeper than " + std::to_string(max_nesting));
    return {};
}

// Counts the capturing groups and reads their names, skipping escapes and classes, so that the
// main parse can check backreferences that point forward.
std::expected<void, Error> Translator::scan_groups() {
    std::size_t class_depth = 0;
    for (std::size_t index = 0; index < m_source.size(); ++index) {
        char32_t const c = m_source[index];
        if (c == U'\\') {
            ++index;
            continue;
        }
        if (c == U'[') {
            ++class_depth;
            continue;
        }
        if (c == U']' && class_depth > 0) {
            --class_depth;
            continue;
        }
        if (class_depth > 0 || c != U'(')
            continue;
        auto const at = [&](std::size_t ahead) {
            return index + ahead < m_source.size() ? m_source[index + ahead] : end_of_input;
        };
        if (at(1) != U'?') {
            m_group_names.emplace_back();
            continue;
        }
        if (at(2) != U'<' || at(3) == U'=' || at(3) == U'!')
            continue;
        // A named group: resolve its name with the main parser's rules.
        std::size_t const saved = m_position;
        m_position = index + 3;
        auto name = parse_group_name();
        m_position = saved;
        if (!name)
            return std::unexpected(name.error());
        m_group_names.push_back(std::move(*name));
    }
    return {};
}

std::expected<TranslatedRegexp, Error> Translator::run() {
    if (auto scanned = scan_groups(); !scanned)
        return std::unexpected(scanned.error());
    for (std::size_t i = 0; i < m_group_names.size(); ++i) {
        if (m_group_names[i].empty())
            continue;
        for (std::size_t j = i + 1; j < m_group_names.size(); ++j) {
            if (m_group_names[i] == m_group_names[j])
                return unsupported("duplicate group name \"" +
                                   unicode::encode_utf8(m_group_names[i]) + "\"");
        }
    }
    Flags const flags{m_initial_ignore_case, false, false};
    auto pattern = parse_disjunction(flags);
    if (!pattern)
        return std::unexpected(pattern.error());
    if (!at_end())
        return syntax_error(peek() == U')' ? "unmatched \")\"" : "unexpected character");
    return TranslatedRegexp{std::move(*pattern), std::move(m_capture_positions), m_empty_checks};
}

// https://tc39.es/ecma262/#prod-Disjunction
Translator::Text Translator::parse_disjunction(Flags flags) {
    if (auto entered = enter(); !entered)
        return std::unexpected(entered.error());
    auto result = parse_alternative(flags);
    if (!result)
        return result;
    while (eat(U'|')) {
        auto alternative = parse_alternative(flags);
        if (!alternative)
            return alternative;
        *result += "|" + *alternative;
    }
    leave();
    return result;
}

// https://tc39.es/ecma262/#prod-Alternative
Translator::Text Translator::parse_alternative(Flags flags) {
    std::string result;
    while (!at_end() && peek() != U'|' && peek() != U')') {
        auto term = parse_term(flags);
        if (!term)
            return term;
        result += *term;
    }
    return result;
}

// https://tc39.es/ecma262/#prod-Term
Translator::Text Translator::parse_term(Flags flags) {
    // Assertions: none of them may be quantified with the "v" flag.
    std::optional<std::string> assertion;
    char32_t const c = peek();
    if (c == U'^') {
        ++m_position;
        assertion = flags.multiline ? R"((?:^|(?<=[\x{a}\x{d}\x{2028}\x{2029}])))" : "^";
    } else if (c == U'$') {
        ++m_position;
        assertion = flags.multiline ? R"((?:$|(?=[\x{a}\x{d}\x{2028}\x{2029}])))" : "$";
    } else if (c == U'\\' && (peek(1) == U'b' || peek(1) == U'B')) {
        assertion = peek(1) == U'b' ? "\\b" : "\\B";
        m_position += 2;
    } else if (c == U'(' && peek(1) == U'?' &&
               (peek(2) == U'=' || peek(2) == U'!' ||
                (peek(2) == U'<' && (peek(3) == U'=' || peek(3) == U'!')))) {
        std::size_t const opener_length = peek(2) == U'<' ? 4 : 3;
        std::string opener = "(?";
        for (std::size_t i = 2; i < opener_length; ++i)
            opener.push_back(static_cast<char>(peek(i)));
        m_position += opener_length;
        auto body = parse_disjunction(flags);
        if (!body)
            return body;
        if (!eat(U')'))
            return syntax_error("unterminated group");
        assertion = opener + *body + ")";
    }
    if (assertion) {
        char32_t const next = peek();
        if (next == U'*' || next == U'+' || next == U'?' || next == U'{')
            return syntax_error("nothing to repeat");
        return *assertion;
    }
    std::size_t const captures_before = m_capture_positions.size();
    auto atom = parse_atom(flags);
    if (!atom)
        return atom;
    auto quantifier = parse_quantifier();
    if (!quantifier)
        return std::unexpected(quantifier.error());
    // https://tc39.es/ecma262/#sec-runtime-semantics-repeatmatcher-abstract-operation, step 2.b:
    // once the minimum is reached, an iteration that matches the empty string fails. PCRE2 keeps
    // such an iteration, which shows in the captures (JavaScript's (.*)? leaves its group
    // undefined at the end of the input; PCRE2's captures ""). Where the atom holds captures, the
    // iteration is wrapped in a group followed by a callout that fails it when the group is empty.
    if (quantifier->allows_zero && m_capture_positions.size() > captures_before) {
        std::string const name = empty_check_name(m_empty_checks++);
        return "(?:(?<" + name + ">" + *atom + ")(?C\"" + name + "\"))" + quantifier->text;
    }
    return *atom + quantifier->text;
}

// https://tc39.es/ecma262/#prod-Quantifier
std::expected<Translator::Quantifier, Error> Translator::parse_quantifier() {
    Quantifier quantifier;
    std::string& result = quantifier.text;
    char32_t const c = peek();
    if (c == U'*' || c == U'+' || c == U'?') {
        ++m_position;
        result.push_back(static_cast<char>(c));
        quantifier.allows_zero = c != U'+';
    } else if (c == U'{') {
        ++m_position;
        auto const read_number = [&]() -> std::optional<std::uint64_t> {
            if (!unicode::is_ascii_digit(peek()))
                return std::nullopt;
            std::uint64_t value = 0;
            while (unicode::is_ascii_digit(peek())) {
                value = std::min<std::uint64_t>(value * 10 + digit_value(peek()), 1u << 31u);
                ++m_position;
            }
            return value;
        };
        auto const minimum = read_number();
        if (!minimum)
            return syntax_error("incomplete quantifier");
        std::optional<std::uint64_t> maximum = minimum;
        bool unbounded = false;
        if (eat(U',')) {
            maximum = read_number();
            unbounded = !maximum;
        }
        if (!eat(U'}'))
            return syntax_error("incomplete quantifier");
        if (!unbounded && *maximum < *minimum)
            return syntax_error("numbers out of order in quantifier");
        if (*minimum > max_quantifier_bound || (!unbounded && *maximum > max_quantifier_bound))
            return unsupported("quantifier bound above " + std::to_string(max_quantifier_bound));
        quantifier.allows_zero = *minimum == 0;
        result = "{" + std::to_string(*minimum);
        if (unbounded)
            result += ",";
        else if (*maximum != *minimum)
            result += "," + std::to_string(*maximum);
        result += "}";
    } else {
        return quantifier;
    }
    if (eat(U'?'))
        result += "?";
    return quantifier;
}

// https://tc39.es/ecma262/#prod-Atom
Translator::Text Translator::parse_atom(Flags flags) {
    char32_t const c = peek();
    switch (c) {
    case U'.':
        ++m_position;
        return std::string(flags.dot_all ? "(?s:.)" : R"([^\x{a}\x{d}\x{2028}\x{2029}])");
    case U'(':
        return parse_group(flags);
    case U'[': {
        auto set = parse_class(flags);
        if (!set)
            return std::unexpected(set.error());
        return emit_set(*set);
    }
    case U'\\':
        return parse_atom_escape(flags);
    case U'*':
    case U'+':
    case U'?':
        return syntax_error("nothing to repeat");
    case U'{':
        return syntax_error("lone quantifier brackets");
    case U'}':
        return syntax_error("lone \"}\"");
    case U']':
        return syntax_error("lone \"]\"");
    default:
        ++m_position;
        return literal(c);
    }
}

// Groups other than lookarounds: capturing, named, non-capturing and modifier groups.
Translator::Text Translator::parse_group(Flags flags) {
    std::size_t const open_position = m_position;
    ++m_position;
    std::string opener = "(";
    Flags inner = flags;
    bool capturing = false;
    if (eat(U'?')) {
        if (eat(U':')) {
            opener = "(?:";
        } else if (peek() == U'<') {
            ++m_position;
            auto name = parse_group_name();
            if (!name)
                return std::unexpected(name.error());
            capturing = true;
        } else {
            // https://tc39.es/ecma262/#prod-RegularExpressionModifiers
            std::u32string adding;
            std::u32string removing;
            bool has_dash = false;
            while (peek() == U'i' || peek() == U'm' || peek() == U's')
                adding.push_back(m_source[m_position++]);
            if (eat(U'-')) {
                has_dash = true;
                while (peek() == U'i' || peek() == U'm' || peek() == U's')
                    removing.push_back(m_source[m_position++]);
            }
            if (!eat(U':'))
                return syntax_error("invalid group");
            if ((!has_dash && adding.empty()) || (has_dash && adding.empty() && removing.empty()))
                return syntax_error("invalid modifiers");
            std::u32string const all = adding + removing;
            for (std::size_t i = 0; i < all.size(); ++i) {
                if (all.find(all[i], i + 1) != std::u32string::npos)
                    return syntax_error("repeated modifier");
            }
            auto const apply = [&](std::u32string_view letters, bool value) {
                for (char32_t const letter : letters) {
                    if (letter == U'i')
                        inner.ignore_case = value;
                    else if (letter == U'm')
                        inner.multiline = value;
                    else
                        inner.dot_all = value;
                }
            };
            apply(adding, true);
            apply(removing, false);
            if (inner.ignore_case == flags.ignore_case)
                opener = "(?:";
            else
                opener = inner.ignore_case ? "(?i:" : "(?-i:";
        }
    } else {
        capturing = true;
    }
    if (capturing) {
        m_capture_positions.push_back(open_position);
        // Every group is named after its JavaScript number, because wrapper groups added for the
        // empty check (see parse_term) shift PCRE2's numbering.
        opener = "(?<" + capture_name(m_capture_positions.size()) + ">";
    }
    auto body = parse_disjunction(inner);
    if (!body)
        return body;
    if (!eat(U')'))
        return syntax_error("unterminated group");
    return opener + *body + ")";
}

// https://tc39.es/ecma262/#prod-GroupName, after its "<".
std::expected<std::u32string, Error> Translator::parse_group_name() {
    std::u32string name;
    while (true) {
        if (at_end())
            return syntax_error("unterminated group name");
        if (eat(U'>'))
            break;
        char32_t code_point = peek();
        if (code_point == U'\\') {
            ++m_position;
            if (!eat(U'u'))
                return syntax_error("invalid escape in group name");
            auto escaped = parse_unicode_escape();
            if (!escaped)
                return std::unexpected(escaped.error());
            code_point = *escaped;
        } else {
            ++m_position;
        }
        bool const valid =
            name.empty() ? is_identifier_start(code_point) : is_identifier_part(code_point);
        if (!valid)
            return syntax_error("invalid group name");
        name.push_back(code_point);
    }
    if (name.empty())
        return syntax_error("empty group name");
    return name;
}

// https://tc39.es/ecma262/#prod-RegExpUnicodeEscapeSequence, after its "u".
std::expected<char32_t, Error> Translator::parse_unicode_escape() {
    auto const read_hex4 = [&]() -> std::optional<char32_t> {
        char32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            char32_t const digit = peek(i);
            if (!unicode::is_ascii_hex_digit(digit))
                return std::nullopt;
            value = value * 16 + unicode::ascii_hex_digit_value(digit);
        }
        m_position += 4;
        return value;
    };
    if (eat(U'{')) {
        char32_t value = 0;
        bool any = false;
        while (unicode::is_ascii_hex_digit(peek())) {
            value = value * 16 + unicode::ascii_hex_digit_value(peek());
            if (value > 0x10FFFF)
                return syntax_error("code point out of range");
            any = true;
            ++m_position;
        }
        if (!any || !eat(U'}'))
            return syntax_error("invalid Unicode escape");
        return value;
    }
    auto const lead = read_hex4();
    if (!lead)
        return syntax_error("invalid Unicode escape");
    // A lead surrogate escape followed by a trail surrogate escape is one code point.
    if (*lead >= 0xD800 && *lead <= 0xDBFF && peek() == U'\\' && peek(1) == U'u') {
        std::size_t const saved = m_position;
        m_position += 2;
        auto const trail = read_hex4();
        if (trail && *trail >= 0xDC00 && *trail <= 0xDFFF)
            return 0x10000 + ((*lead - 0xD800) << 10u) + (*trail - 0xDC00);
        m_position = saved;
    }
    return *lead;
}

// https://tc39.es/ecma262/#prod-CharacterEscape, after its "\" (with the "v" flag: identity
// escapes are limited to syntax characters and "/").
std::expected<char32_t, Error> Translator::parse_character_escape() {
    if (at_end())
        return syntax_error("\\ at end of pattern");
    char32_t const c = peek();
    ++m_position;
    switch (c) {
    case U'f':
        return U'\f';
    case U'n':
        return U'\n';
    case U'r':
        return U'\r';
    case U't':
        return U'\t';
    case U'v':
        return U'\v';
    case U'c': {
        char32_t const letter = peek();
        if (unicode::is_ascii_alpha(letter)) {
            ++m_position;
            return letter % 32;
        }
        return syntax_error("invalid control escape");
    }
    case U'0':
        if (unicode::is_ascii_digit(peek()))
            return syntax_error("invalid decimal escape");
        return U'\0';
    case U'x': {
        if (!unicode::is_ascii_hex_digit(peek()) || !unicode::is_ascii_hex_digit(peek(1)))
            return syntax_error("invalid hexadecimal escape");
        char32_t const value =
            unicode::ascii_hex_digit_value(peek()) * 16 + unicode::ascii_hex_digit_value(peek(1));
        m_position += 2;
        return value;
    }
    case U'u':
        return parse_unicode_escape();
    default:
        if (std::u32string_view(U"^$\\.*+?()[]{}|/").find(c) != std::u32string_view::npos)
            return c;
        --m_position;
        return syntax_error("invalid escape");
    }
}

// https://tc39.es/ecma262/#prod-AtomEscape
Translator::Text Translator::parse_atom_escape(Flags flags) {
    ++m_position;
    char32_t const c = peek();
    if (std::u32string_view(U"dDsSwWpP").find(c) != std::u32string_view::npos) {
        auto set = parse_class_escape(c, flags);
        if (!set)
            return std::unexpected(set.error());
        return emit_set(*set);
    }
    if (c == U'k') {
        ++m_position;
        if (!eat(U'<'))
            return syntax_error("invalid named reference");
        auto name = parse_group_name();
        if (!name)
            return std::unexpected(name.error());
        auto const found = std::ranges::find(m_group_names, *name);
        if (found == m_group_names.end())
            return syntax_error("reference to a missing group name");
        return "\\k<" + capture_name(static_cast<std::size_t>(found - m_group_names.begin()) + 1) +
               ">";
    }
    if (c >= U'1' && c <= U'9') {
        std::uint64_t number = 0;
        while (unicode::is_ascii_digit(peek())) {
            number = std::min<std::uint64_t>(number * 10 + digit_value(peek()), 1u << 31u);
            ++m_position;
        }
        if (number > m_group_names.size())
            return syntax_error("invalid backreference");
        return "\\k<" + capture_name(static_cast<std::size_t>(number)) + ">";
    }
    auto code_point = parse_character_escape();
    if (!code_point)
        return std::unexpected(code_point.error());
    return literal(*code_point);
}

// https://tc39.es/ecma262/#prod-CharacterClassEscape, at its letter.
std::expected<ClassSet, Error> Translator::parse_class_escape(char32_t kind, Flags flags) {
    ++m_position;
    ClassSet set;
    switch (kind) {
    case U'd':
    case U'D':
        set.code_points.add(U'0', U'9');
        break;
    case U's':
    case U'S':
        // https://tc39.es/ecma262/#prod-WhiteSpace and #prod-LineTerminator
        for (char32_t const c : std::u32string_view(U"\t\n\v\f\r \u00A0\u1680\u2028\u2029\u202F"
                                                    U"\u205F\u3000\uFEFF"))
            set.code_points.add(c);
        set.code_points.add(0x2000, 0x200A);
        break;
    case U'w':
    case U'W':
        set.code_points.add(U'a', U'z');
        set.code_points.add(U'A', U'Z');
        set.code_points.add(U'0', U'9');
        set.code_points.add(U'_');
        break;
    default:
        return parse_property(kind == U'P', flags);
    }
    set = close_over_case(std::move(set), flags);
    if (kind == U'D' || kind == U'S' || kind == U'W')
        set.code_points.complement();
    return set;
}

// https://tc39.es/ecma262/#prod-CharacterClassEscape, the \p{...} and \P{...} forms after their
// letter.
std::expected<ClassSet, Error> Translator::parse_property(bool negated, Flags flags) {
    if (!eat(U'{'))
        return syntax_error("invalid property name");
    std::string name;
    std::string value;
    bool has_value = false;
    while (!at_end() && peek() != U'}') {
        char32_t const c = peek();
        if (c == U'=' && !has_value) {
            has_value = true;
        } else if (unicode::is_ascii_alphanumeric(c) || c == U'_') {
            (has_value ? value : name).push_back(static_cast<char>(c));
        } else {
            return syntax_error("invalid property name");
        }
        ++m_position;
    }
    if (!eat(U'}') || name.empty() || (has_value && value.empty()))
        return syntax_error("invalid property name");

    ClassSet set;
    if (has_value) {
        enum class Values { Categories, Scripts, ScriptExtensions };
        Values values{};
        if (name == "General_Category" || name == "gc")
            values = Values::Categories;
        else if (name == "Script" || name == "sc")
            values = Values::Scripts;
        else if (name == "Script_Extensions" || name == "scx")
            values = Values::ScriptExtensions;
        else
            return syntax_error("invalid property name");
        if (values == Values::Categories) {
            auto const mask = find_name(unicode_tables::general_category_names, value);
            if (!mask)
                return syntax_error("invalid property value");
            set.code_points = general_category_set(*mask);
        } else {
            auto const script = find_name(unicode_tables::script_names, value);
            if (!script)
                return syntax_error("invalid property value");
            auto const& by_script = values == Values::Scripts ? unicode_tables::scripts
                                                              : unicode_tables::script_extensions;
            set.code_points = CodePointSet::from_sorted_ranges(by_script[*script]);
        }
    } else if (auto const mask = find_name(unicode_tables::general_category_names, name)) {
        set.code_points = general_category_set(*mask);
    } else if (is_listed(name)) {
        if (name == "Any") {
            set.code_points.add(0, CodePointSet::max_code_point);
        } else if (name == "ASCII") {
            set.code_points.add(0, 0x7F);
        } else if (name == "Assigned") {
            set.code_points = general_category_set(unicode_tables::unassigned_category_mask);
            set.code_points.complement();
        } else {
            auto const property = find_name(unicode_tables::binary_property_names, name);
            if (!property)
                return unsupported("Unicode property " + name + " missing from the Unicode " +
                                   std::string(unicode_tables::unicode_version) + " tables");
            if (std::ranges::find(properties_of_strings, name) != properties_of_strings.end()) {
                if (negated)
                    return syntax_error("negated property of strings");
                set.may_contain_strings = true;
            }
            add_property(set, unicode_tables::binary_properties[*property]);
        }
    } else {
        return syntax_error("invalid property name");
    }
    set = close_over_case(std::move(set), flags);
    if (negated)
        set.code_points.complement();
    return set;
}

// https://tc39.es/ecma262/#prod-CharacterClass with the "v" flag, at its "[".
std::expected<ClassSet, Error> Translator::parse_class(Flags flags) {
    if (auto entered = enter(); !entered)
        return std::unexpected(entered.error());
    ++m_position;
    bool const negated = eat(U'^');
    auto set = parse_class_set_expression(flags);
    if (!set)
        return set;
    if (!eat(U']'))
        return syntax_error(at_end() ? "unterminated character class"
                                     : "invalid set operation in character class");
    if (negated) {
        if (set->may_contain_strings)
            return syntax_error("negated character class may contain strings");
        set->code_points.complement();
    }
    leave();
    return set;
}

// https://tc39.es/ecma262/#prod-ClassSetExpression
std::expected<ClassSet, Error> Translator::parse_class_set_expression(Flags flags) {
    ClassSet result;
    if (peek() == U']' || at_end())
        return result;
    auto const at_operator = [&](char32_t c) { return peek() == c && peek(1) == c; };
    bool first_is_range = false;
    auto first = parse_class_operand(flags, AllowRange::Yes, &first_is_range);
    if (!first)
        return first;
    if (at_operator(U'&') || at_operator(U'-')) {
        // https://tc39.es/ecma262/#prod-ClassIntersection and #prod-ClassSubtraction: operands
        // only, one operator throughout.
        if (first_is_range)
            return syntax_error("range as a set operand");
        char32_t const operator_character = peek();
        result = std::move(*first);
        while (at_operator(operator_character)) {
            m_position += 2;
            if (operator_character == U'&' && peek() == U'&')
                return syntax_error("invalid set operation in character class");
            auto operand = parse_class_operand(flags, AllowRange::No);
            if (!operand)
                return operand;
            if (operator_character == U'&') {
                result.code_points.retain_all(operand->code_points);
                std::set<std::u32string> kept;
                std::set_intersection(result.strings.begin(), result.strings.end(),
                                      operand->strings.begin(), operand->strings.end(),
                                      std::inserter(kept, kept.begin()));
                result.strings = std::move(kept);
                result.may_contain_strings =
                    result.may_contain_strings && operand->may_contain_strings;
            } else {
                result.code_points.remove_all(operand->code_points);
                for (const auto& text : operand->strings)
                    result.strings.erase(text);
            }
        }
        return result;
    }
    // https://tc39.es/ecma262/#prod-ClassUnion
    result = std::move(*first);
    while (!at_end() && peek() != U']') {
        if (at_operator(U'&') || at_operator(U'-'))
            return syntax_error("invalid set operation in character class");
        auto operand = parse_class_operand(flags, AllowRange::Yes);
        if (!operand)
            return operand;
        result.code_points.add_all(operand->code_points);
        result.strings.insert(operand->strings.begin(), operand->strings.end());
        result.may_contain_strings = result.may_contain_strings || operand->may_contain_strings;
    }
    return result;
}

// https://tc39.es/ecma262/#prod-ClassSetOperand, or with `allow_range` also #prod-ClassSetRange.
std::expected<ClassSet, Error> Translator::parse_class_operand(Flags flags, AllowRange allow_range,
                                                               bool* parsed_range) {
    if (at_end())
        return syntax_error("unterminated character class");
    if (peek() == U'[')
        return parse_class(flags);
    if (peek() == U'\\') {
        char32_t const kind = peek(1);
        if (std::u32string_view(U"dDsSwWpP").find(kind) != std::u32string_view::npos) {
            ++m_position;
            return parse_class_escape(kind, flags);
        }
        if (kind == U'q') {
            m_position += 2;
            return parse_class_string_disjunction(flags);
        }
    }
    auto first = parse_class_set_character();
    if (!first)
        return std::unexpected(first.error());
    ClassSet set;
    if (allow_range == AllowRange::Yes && peek() == U'-' && peek(1) != U'-') {
        ++m_position;
        if (parsed_range != nullptr)
            *parsed_range = true;
        auto last = parse_class_set_character();
        if (!last)
            return std::unexpected(last.error());
        if (*last < *first)
            return syntax_error("range out of order in character class");
        set.code_points.add(*first, *last);
    } else {
        set.code_points.add(*first);
    }
    return close_over_case(std::move(set), flags);
}

// https://tc39.es/ecma262/#prod-ClassSetCharacter
std::expected<char32_t, Error> Translator::parse_class_set_character() {
    if (at_end())
        return syntax_error("unterminated character class");
    char32_t const c = peek();
    if (c == U'\\') {
        ++m_position;
        char32_t const escaped = peek();
        if (escaped == U'b') {
            ++m_position;
            return U'\b';
        }
        // https://tc39.es/ecma262/#prod-ClassSetReservedPunctuator
        if (std::u32string_view(U"&-!#%,:;<=>@`~").find(escaped) != std::u32string_view::npos) {
            ++m_position;
            return escaped;
        }
        return parse_character_escape();
    }
    // https://tc39.es/ecma262/#prod-ClassSetSyntaxCharacter
    if (std::u32string_view(U"()[]{}/-|").find(c) != std::u32string_view::npos)
        return syntax_error("unescaped syntax character in character class");
    // https://tc39.es/ecma262/#prod-ClassSetReservedDoublePunctuator
    if (std::u32string_view(U"&!#$%*+,.:;<=>?@^`~").find(c) != std::u32string_view::npos &&
        peek(1) == c)
        return syntax_error("reserved double punctuator in character class");
    ++m_position;
    return c;
}

// https://tc39.es/ecma262/#prod-ClassStringDisjunction, after its "\q".
std::expected<ClassSet, Error> Translator::parse_class_string_disjunction(Flags flags) {
    if (!eat(U'{'))
        return syntax_error("invalid \\q escape");
    ClassSet set;
    std::u32string current;
    auto const finish_string = [&] {
        if (current.size() == 1) {
            set.code_points.add(current.front());
        } else {
            set.strings.insert(current);
            set.may_contain_strings = true;
        }
        current.clear();
    };
    while (true) {
        if (at_end())
            return syntax_error("unterminated \\q escape");
        if (eat(U'}'))
            break;
        if (eat(U'|')) {
            finish_string();
            continue;
        }
        auto c = parse_class_set_character();
        if (!c)
            return std::unexpected(c.error());
        current.push_back(*c);
    }
    finish_string();
    return close_over_case(std::move(set), flags);
}

} // namespace

std::string capture_name(std::size_t number) {
    return "j" + std::to_string(number);
}

std::string empty_check_name(std::size_t index) {
    return "e" + std::to_string(index);
}

std::expected<TranslatedRegexp, Error> translate_regexp(std::u32string_view source,
                                                        IgnoreCase ignore_case) {
    return Translator(source, ignore_case).run();
}

} // namespace url_pattern::detail
