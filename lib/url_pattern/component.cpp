#include "lib/url_pattern/component.h"

#include "lib/handle/handle.h"
#include "lib/unicode/utf8.h"
#include "lib/url_pattern/regexp_translator.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <algorithm>
#include <array>
#include <memory>
#include <pcre2.h>

namespace url_pattern::detail {

namespace {

// Bounds on one match. URL components are short and the generated expressions are simple, so real
// patterns stay far below these; they only stop pathological expressions.
constexpr std::uint32_t match_limit = 1'000'000;
constexpr std::uint32_t depth_limit = 10'000;

using MatchDataHandle = handle::Handle<pcre2_match_data, pcre2_match_data_free>;

std::string pcre2_message(int error_code) {
    std::array<PCRE2_UCHAR, 256> buffer{};
    int const length = pcre2_get_error_message(error_code, buffer.data(), buffer.size());
    if (length < 0)
        return "PCRE2 error " + std::to_string(error_code);
    return {reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(length)};
}

} // namespace

struct CompiledRegexp {
    handle::Handle<pcre2_code, pcre2_code_free> code;
    handle::Handle<pcre2_match_context, pcre2_match_context_free> match_context;
    // The PCRE2 group number of each empty-check wrapper group, by index.
    std::vector<std::uint32_t> empty_check_groups;
    // The PCRE2 group number of each JavaScript capturing group, by JavaScript number - 1.
    std::vector<std::uint32_t> capture_groups;
};

namespace {

// The callout after an empty-check wrapper group (see regexp_translator.h): a positive result
// fails the current iteration when the group matched the empty string, as JavaScript's
// RepeatMatcher does.
int empty_check_callout(pcre2_callout_block* block, void* data) {
    const auto& groups = *static_cast<const std::vector<std::uint32_t>*>(data);
    std::string_view const name(reinterpret_cast<const char*>(block->callout_string),
                                block->callout_string_length);
    if (name.size() < 2 || name.front() != 'e')
        return 0;
    std::size_t index = 0;
    for (char const digit : name.substr(1))
        index = index * 10 + static_cast<std::size_t>(digit - '0');
    if (index >= groups.size() || groups[index] >= block->capture_top)
        return 0;
    std::size_t const pair = groups[index];
    PCRE2_SIZE const start = block->offset_vector[2 * pair];
    PCRE2_SIZE const end = block->offset_vector[2 * pair + 1];
    return start == end ? 1 : 0;
}

std::uint32_t group_number(const pcre2_code* code, const std::string& name) {
    int const number =
        pcre2_substring_number_from_name(code, reinterpret_cast<PCRE2_SPTR>(name.c_str()));
    return number > 0 ? static_cast<std::uint32_t>(number) : 0;
}

std::expected<std::shared_ptr<const CompiledRegexp>, Error>
compile_pcre2(const TranslatedRegexp& translated, IgnoreCase ignore_case) {
    std::string_view const pattern = translated.pattern;
    // PCRE2_DOLLAR_ENDONLY gives "$" JavaScript's meaning (end of input only);
    // PCRE2_MATCH_UNSET_BACKREF makes a reference to a group that did not take part match the
    // empty string, as in JavaScript.
    std::uint32_t options =
        PCRE2_UTF | PCRE2_DOLLAR_ENDONLY | PCRE2_MATCH_UNSET_BACKREF | PCRE2_NEVER_BACKSLASH_C;
    if (ignore_case == IgnoreCase::Yes)
        options |= PCRE2_CASELESS;
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    auto compiled = std::make_shared<CompiledRegexp>();
    compiled->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                       options, &error_code, &error_offset, nullptr));
    if (!compiled->code) {
        // The translator refuses every expression JavaScript refuses, so what PCRE2 refuses here
        // is a valid expression that it cannot express.
        return std::unexpected(
            Error{"regular expression feature PCRE2 cannot express: " + pcre2_message(error_code),
                  ErrorKind::Unsupported});
    }
    // The JIT is an optimisation only; without it matching falls back to the interpreter.
    pcre2_jit_compile(compiled->code.get(), PCRE2_JIT_COMPLETE);
    compiled->match_context.reset(pcre2_match_context_create(nullptr));
    if (!compiled->match_context)
        return std::unexpected(Error{"out of memory creating a PCRE2 match context"});
    pcre2_set_match_limit(compiled->match_context.get(), match_limit);
    pcre2_set_depth_limit(compiled->match_context.get(), depth_limit);
    for (std::size_t number = 1; number <= translated.capture_positions.size(); ++number)
        compiled->capture_groups.push_back(
            group_number(compiled->code.get(), capture_name(number)));
    for (std::size_t index = 0; index < translated.empty_check_count; ++index)
        compiled->empty_check_groups.push_back(
            group_number(compiled->code.get(), empty_check_name(index)));
    if (!compiled->empty_check_groups.empty())
        pcre2_set_callout(compiled->match_context.get(), empty_check_callout,
                          &compiled->empty_check_groups);
    return std::shared_ptr<const CompiledRegexp>(std::move(compiled));
}

} // namespace

// https://urlpattern.spec.whatwg.org/#compile-a-component
std::expected<Component, Error> compile_component(std::string_view input,
                                                  const EncodingCallback& encoding_callback,
                                                  const Options& options) {
    // 1. Let part list be the result of running parse a pattern string given input, options, and
    //    encoding callback.
    auto part_list = parse_pattern_string(unicode::decode_utf8(input), options, encoding_callback);
    if (!part_list)
        return std::unexpected(part_list.error());
    // 2. Let (regular expression string, name list) be the result of running generate a regular
    //    expression and name list given part list and options.
    GeneratedRegexp const generated =
        generate_regular_expression_and_name_list(*part_list, options);
    // 3.-6. Let regular expression be RegExpCreate(regular expression string, flags), with the "v"
    //    flag, and "i" under ignore case. If this throws an exception, throw a TypeError.
    auto translated = translate_regexp(generated.regexp, options.ignore_case);
    if (!translated) {
        // The offset in the message refers to the generated expression, so name it.
        Error error = translated.error();
        error.message += " in " + unicode::encode_utf8(generated.regexp);
        return std::unexpected(std::move(error));
    }
    auto regexp = compile_pcre2(*translated, options.ignore_case);
    if (!regexp)
        return std::unexpected(regexp.error());
    Component component;
    component.regexp = std::move(*regexp);
    for (std::size_t i = 0; i < generated.name_list.size(); ++i) {
        component.group_names.push_back(unicode::encode_utf8(generated.name_list[i]));
        auto const& positions = translated->capture_positions;
        auto const found = std::ranges::find(positions, generated.group_positions[i]);
        auto const javascript_index = static_cast<std::size_t>(found - positions.begin());
        component.group_numbers.push_back(javascript_index < component.regexp->capture_groups.size()
                                              ? component.regexp->capture_groups[javascript_index]
                                              : 0);
    }
    // 7. Let pattern string be the result of running generate a pattern string given part list and
    //    options.
    component.pattern_string = unicode::encode_utf8(generate_pattern_string(*part_list, options));
    // 8.-9. Let has regexp groups be true if any part's type is "regexp".
    component.has_regexp_groups =
        std::any_of(part_list->begin(), part_list->end(),
                    [](const Part& part) { return part.type == PartType::Regexp; });
    return component;
}

namespace {

// Runs the expression; a result of zero or more is a match.
int run_match(const CompiledRegexp& regexp, std::string_view input, pcre2_match_data* match_data) {
    auto const run = [&](std::uint32_t options) {
        return pcre2_match(regexp.code.get(), reinterpret_cast<PCRE2_SPTR>(input.data()),
                           input.size(), 0, options, match_data, regexp.match_context.get());
    };
    int result = run(0);
    // The JIT's stack is small; an expression that needs more gets the interpreter, whose own
    // limits still apply.
    if (result == PCRE2_ERROR_JIT_STACKLIMIT)
        result = run(PCRE2_NO_JIT);
    return result;
}

} // namespace

bool matches(const Component& component, std::string_view input) {
    // One pair of offsets is enough to learn whether the expression matches; the groups are
    // still evaluated, for the backreferences and the empty check. PCRE2 reports a match whose
    // groups did not fit in the offsets as 0.
    // The match data is kept per thread, since test() runs eight matches for every URL.
    thread_local MatchDataHandle const match_data(pcre2_match_data_create(1, nullptr));
    if (!match_data)
        return false;
    return run_match(*component.regexp, input, match_data.get()) >= 0;
}

std::optional<std::vector<std::optional<std::string>>> execute(const Component& component,
                                                               std::string_view input) {
    const CompiledRegexp& regexp = *component.regexp;
    MatchDataHandle const match_data(
        pcre2_match_data_create_from_pattern(regexp.code.get(), nullptr));
    if (!match_data)
        return std::nullopt;
    int const result = run_match(regexp, input, match_data.get());
    if (result <= 0)
        return std::nullopt;
    std::uint32_t const pair_count = pcre2_get_ovector_count(match_data.get());
    PCRE2_SIZE const* ovector = pcre2_get_ovector_pointer(match_data.get());
    std::vector<std::optional<std::string>> groups(pair_count);
    for (std::uint32_t pair = 0; pair < pair_count; ++pair) {
        PCRE2_SIZE const start = ovector[std::size_t{2} * pair];
        PCRE2_SIZE const end = ovector[std::size_t{2} * pair + 1];
        if (start == PCRE2_UNSET || pair >= static_cast<std::uint32_t>(result))
            continue;
        groups[pair] = std::string(input.substr(start, end - start));
    }
    return groups;
}

// https://urlpattern.spec.whatwg.org/#protocol-component-matches-a-special-scheme
bool protocol_component_matches_special_scheme(const Component& protocol_component) {
    // 1. Let special scheme list be a list populated with all of the special schemes.
    static constexpr std::array<std::string_view, 6> special_schemes = {"ftp",   "file", "http",
                                                                        "https", "ws",   "wss"};
    // 2. For each scheme of special scheme list: if RegExpBuiltinExec(protocol component's
    //    regular expression, scheme) is not null, then return true.
    return std::ranges::any_of(special_schemes, [&](std::string_view scheme) {
        return execute(protocol_component, scheme).has_value();
    });
}

} // namespace url_pattern::detail
