// Runs every entry of the URL Pattern conformance data (tests/data/urlpatterntestdata.json) the
// way the data's own harness does: construct the pattern, compare each component's pattern
// string, then compare test() and exec() against the expected match.

#include "lib/url/url.h"
#include "lib/url_pattern/url_pattern.h"
#include "tests/support/conformance_data.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

using nlohmann::json;
using url_pattern::ComponentResult;
using url_pattern::ErrorKind;
using url_pattern::IgnoreCase;
using url_pattern::Init;
using url_pattern::Result;
using url_pattern::UrlPattern;

// The names serve as JSON keys, as the filter in to_init and as the order in which run_entry
// compares components, so the difference it reports is the first in this order.
constexpr std::array<std::string_view, 8> component_names = {
    "protocol", "username", "password", "hostname", "port", "pathname", "search", "hash"};

// Returns a reference so that to_init can assign through it. A name not tested here falls through
// to base_url, but to_init passes only names from component_names.
std::optional<std::string>& init_field(Init& init, std::string_view name) {
    if (name == "protocol")
        return init.protocol;
    if (name == "username")
        return init.username;
    if (name == "password")
        return init.password;
    if (name == "hostname")
        return init.hostname;
    if (name == "port")
        return init.port;
    if (name == "pathname")
        return init.pathname;
    if (name == "search")
        return init.search;
    if (name == "hash")
        return init.hash;
    return init.base_url;
}

// Members that URLPatternInit does not have (such as "ignoreCase" in an entry that passes the
// options dictionary as the only argument) are ignored, as WebIDL does.
Init to_init(const json& object) {
    // An absent key leaves its field unset, while an empty string sets it to "", and the two stay
    // distinct. The get call throws if the member is not a string.
    Init init;
    for (auto const& [key, value] : object.items()) {
        if (key == "baseURL")
            init.base_url = value.get<std::string>();
        else if (std::ranges::find(component_names, key) != component_names.end())
            init_field(init, key) = value.get<std::string>();
    }
    return init;
}

const std::string& pattern_string(const UrlPattern& pattern, std::string_view name) {
    if (name == "protocol")
        return pattern.protocol();
    if (name == "username")
        return pattern.username();
    if (name == "password")
        return pattern.password();
    if (name == "hostname")
        return pattern.hostname();
    if (name == "port")
        return pattern.port();
    if (name == "pathname")
        return pattern.pathname();
    if (name == "search")
        return pattern.search();
    return pattern.hash();
}

// The reference points into result, which must outlive it. As in pattern_string, a name that is
// not tested yields the hash, so callers pass names from component_names.
const ComponentResult& component_result(const Result& result, std::string_view name) {
    if (name == "protocol")
        return result.protocol;
    if (name == "username")
        return result.username;
    if (name == "password")
        return result.password;
    if (name == "hostname")
        return result.hostname;
    if (name == "port")
        return result.port;
    if (name == "pathname")
        return result.pathname;
    if (name == "search")
        return result.search;
    return result.hash;
}

// A missing key counts as an empty list. It is tested first because operator[] on a const json
// requires the key to exist.
bool listed(const json& entry, std::string_view key, std::string_view component) {
    if (!entry.contains(key))
        return false;
    for (const json& item : entry[std::string(key)]) {
        if (item.get<std::string>() == component)
            return true;
    }
    return false;
}

// The value of the URL getter the data's harness reads from a base URL, without the separators
// some getters add.
std::string base_url_component(const url::URL& base, std::string_view name) {
    // Username and password have no branch and would yield the fragment; default_pattern_string
    // does not pass them. An absent query or fragment gives the same "" as an empty one.
    if (name == "protocol")
        return base.scheme;
    if (name == "hostname")
        return base.hostname();
    if (name == "port")
        return base.serialized_port();
    if (name == "pathname")
        return base.pathname();
    if (name == "search")
        return base.query.value_or("");
    return base.fragment.value_or("");
}

// The expected pattern string of a component the entry does not list, computed as the data's
// harness does.
std::string default_pattern_string(const json& entry, std::string_view name) {
    const json& pattern = entry["pattern"];
    std::optional<url::URL> base_url;
    // The base URL comes from the dictionary's baseURL or else from a string as second argument.
    // If it does not parse, base_url stays empty and nothing is inherited from it.
    if (!pattern.empty() && pattern[0].is_object() && pattern[0].contains("baseURL")) {
        if (auto parsed = url::parse(pattern[0]["baseURL"].get<std::string>()))
            base_url = *parsed;
    } else if (pattern.size() > 1 && pattern[1].is_string()) {
        if (auto parsed = url::parse(pattern[1].get<std::string>()))
            base_url = *parsed;
    }
    // For each component, the ones whose presence in the dictionary stops it from inheriting from
    // the base URL. With {"pathname":"/a"} and a base URL, search finds pathname in its list and
    // becomes "*", while hostname finds nothing and takes the base's hostname.
    static const std::map<std::string_view, std::vector<std::string_view>> earlier_components = {
        {"protocol", {}},
        {"hostname", {"protocol"}},
        {"port", {"protocol", "hostname"}},
        {"username", {}},
        {"password", {}},
        {"pathname", {"protocol", "hostname", "port"}},
        {"search", {"protocol", "hostname", "port", "pathname"}},
        {"hash", {"protocol", "hostname", "port", "pathname", "search"}},
    };
    // The order of the checks from here on decides the result when several apply: exactly empty,
    // the dictionary's own value, the wildcard after an earlier component, the base URL, and "*"
    // last.
    if (listed(entry, "exactly_empty_components", name))
        return "";
    bool const dictionary = !pattern.empty() && pattern[0].is_object();
    // An empty value does not count as given and falls through. As an earlier component of another
    // one it still counts, because the loop below asks only whether the key exists.
    if (dictionary && pattern[0].contains(name) &&
        !pattern[0][std::string(name)].get<std::string>().empty())
        return pattern[0][std::string(name)].get<std::string>();
    if (dictionary) {
        for (std::string_view earlier : earlier_components.at(name)) {
            if (pattern[0].contains(earlier))
                return "*";
        }
    }
    if (base_url && name != "username" && name != "password")
        return base_url_component(*base_url, name);
    return "*";
}

// Outcome{} means passed, which the early returns of run_entry rely on. For a failure or a skip,
// detail carries the message; the test decides whether the skip is acceptable.
struct Outcome {
    enum class Kind { Passed, Failed, Skipped } kind{Kind::Passed};
    std::string detail;
};

Outcome fail(std::string detail) {
    return Outcome{Outcome::Kind::Failed, std::move(detail)};
}

// Returns at the first difference, so later steps can rely on the earlier ones. An entry needs a
// "pattern", and one whose "inputs" are run needs an "expected_match" too, since both are read
// with the const operator[].
Outcome run_entry(const json& entry) {
    const json& pattern = entry["pattern"];
    // The constructor's arguments, converted as WebIDL would: with three arguments the second is
    // the base URL string, so an options dictionary there becomes "[object Object]".
    IgnoreCase ignore_case = IgnoreCase::No;
    std::optional<std::string> base_url;
    std::optional<json> options;
    // With two arguments, the type of the second tells a base URL from options. With three, the
    // positions are fixed.
    if (pattern.size() == 2 && pattern[1].is_string())
        base_url = pattern[1].get<std::string>();
    else if (pattern.size() == 2)
        options = pattern[1];
    if (pattern.size() == 3) {
        base_url = pattern[1].is_string() ? pattern[1].get<std::string>() : "[object Object]";
        options = pattern[2];
    }
    if (options) {
        // A string is no URLPatternOptions dictionary: WebIDL throws a TypeError before the
        // constructor runs, so such an entry expects an error without reaching the library.
        if (!options->is_object())
            return entry["expected_obj"] == "error" ? Outcome{}
                                                    : fail("options argument is not a dictionary");
        if (options->value("ignoreCase", false))
            ignore_case = IgnoreCase::Yes;
    }
    // pattern.empty() is tested before pattern[0] is read; an empty argument list acts like an
    // empty dictionary. A JSON string picks the overload that takes a pattern string.
    std::expected<UrlPattern, url_pattern::Error> created =
        pattern.empty() || pattern[0].is_object()
            ? UrlPattern::create(pattern.empty() ? Init{} : to_init(pattern[0]), base_url,
                                 ignore_case)
            : UrlPattern::create(pattern[0].get<std::string>(), base_url, ignore_case);

    bool const expects_error = entry.contains("expected_obj") && entry["expected_obj"] == "error";
    if (!created) {
        // Unsupported is looked at before the expected error, so an entry that expects an error
        // does not pass merely because the library gave up on its pattern.
        if (created.error().kind == ErrorKind::Unsupported)
            return Outcome{Outcome::Kind::Skipped, created.error().message};
        if (expects_error)
            return Outcome{};
        return fail("construction failed: " + created.error().message);
    }
    if (expects_error)
        return fail("construction succeeded, but the entry expects an error");

    for (std::string_view name : component_names) {
        std::string expected;
        // expected_obj may leave out components that follow the default rules, so a missing one is
        // computed and still compared.
        if (entry.contains("expected_obj") && entry["expected_obj"].contains(name))
            expected = entry["expected_obj"][std::string(name)].get<std::string>();
        else
            expected = default_pattern_string(entry, name);
        if (pattern_string(*created, name) != expected)
            return fail("pattern string of " + std::string(name) + ": \"" +
                        pattern_string(*created, name) + "\", expected \"" + expected + "\"");
    }

    if (!entry.contains("inputs"))
        return Outcome{};
    const json& inputs = entry["inputs"];
    url_pattern::Input input =
        inputs.empty() || inputs[0].is_object()
            ? url_pattern::Input(inputs.empty() ? Init{} : to_init(inputs[0]))
            : url_pattern::Input(inputs[0].get<std::string>());
    std::optional<std::string> input_base;
    if (inputs.size() > 1)
        input_base = inputs[1].get<std::string>();
    // The result has two layers: the outer one holds an error, and the inner one is empty when the
    // call succeeded without a match. The branches below take them apart in that order.
    auto const matched = created->match(input, input_base);
    const json& expected_match = entry["expected_match"];
    if (expected_match == "error") {
        if (matched)
            return fail("match succeeded, but the entry expects an error");
        return Outcome{};
    }
    if (!matched)
        return fail("match failed: " + matched.error().message);
    // test() must agree with exec().
    bool const tested = std::holds_alternative<Init>(input)
                            ? created->test(std::get<Init>(input))
                            : created->test(std::get<std::string>(input), input_base);
    if (tested != matched->has_value())
        return fail("test() and exec() disagree");
    if (expected_match.is_null()) {
        if (matched->has_value())
            return fail("matched, but the entry expects no match");
        return Outcome{};
    }
    if (!matched->has_value())
        return fail("no match, but the entry expects one");
    const Result& result = **matched;

    // Without a list of its own, the match must echo the entry's inputs. Both branches are const
    // lvalues, so the reference binds to the entry's data without a copy.
    const json& expected_inputs =
        expected_match.contains("inputs") ? expected_match["inputs"] : inputs;
    // A call without arguments still reports one input: for [] the size must be max(0, 1) = 1. The
    // loop below then has nothing to compare.
    if (result.inputs.size() != std::max<std::size_t>(expected_inputs.size(), 1))
        return fail("result.inputs has " + std::to_string(result.inputs.size()) + " entries");
    for (std::size_t i = 0; i < expected_inputs.size(); ++i) {
        // The kind must agree as well as the value. get_if is tested first because std::get throws
        // when the variant holds the other alternative.
        bool const same = expected_inputs[i].is_string()
                              ? std::get_if<std::string>(&result.inputs[i]) != nullptr &&
                                    std::get<std::string>(result.inputs[i]) ==
                                        expected_inputs[i].get<std::string>()
                              : std::get_if<Init>(&result.inputs[i]) != nullptr &&
                                    std::get<Init>(result.inputs[i]) == to_init(expected_inputs[i]);
        if (!same)
            return fail("result.inputs[" + std::to_string(i) + "] differs");
    }

    for (std::string_view name : component_names) {
        std::string expected_input;
        std::map<std::string, std::optional<std::string>> expected_groups;
        // A listed component brings its own input and groups. One that is not listed must have
        // matched the empty string, with "" in group "0", as a "*" pattern does. For one in
        // exactly_empty_components both expectations stay empty, since an empty pattern has no
        // groups.
        if (expected_match.contains(name)) {
            const json& expected = expected_match[std::string(name)];
            expected_input = expected["input"].get<std::string>();
            // JSON has no undefined, so null stands for a group without a value. It becomes
            // nullopt, which differs from a group that matched "".
            for (auto const& [key, value] : expected["groups"].items())
                expected_groups[key] =
                    value.is_null() ? std::nullopt : std::optional(value.get<std::string>());
        } else if (!listed(entry, "exactly_empty_components", name)) {
            expected_groups["0"] = "";
        }
        const ComponentResult& actual = component_result(result, name);
        // Comparing maps makes the order of actual.groups irrelevant.
        std::map<std::string, std::optional<std::string>> actual_groups;
        for (const auto& group : actual.groups)
            actual_groups[group.name] = group.value;
        if (actual.input != expected_input)
            return fail("exec() input of " + std::string(name) + ": \"" + actual.input +
                        "\", expected \"" + expected_input + "\"");
        if (actual_groups != expected_groups) {
            std::string described;
            for (const auto& [key, value] : actual_groups)
                described += " " + key + "=" + (value ? "\"" + *value + "\"" : "undefined");
            return fail("exec() groups of " + std::string(name) + " differ:" + described);
        }
    }
    return Outcome{};
}

// Entries whose regular expressions PCRE2 cannot express, which the library reports as
// ErrorKind::Unsupported, by the entry's "pattern" as JSON text. Every entry of today's data runs,
// so none is named. Any other entry that reports Unsupported fails: a change that makes the
// library give up on a pattern must not pass as a skip.
struct KnownUnsupported {
    // Must be written exactly as dump() prints it: no spaces between tokens, and object keys in
    // sorted order. The inputs are not part of it, so one element covers all entries with the same
    // pattern.
    std::string_view pattern;
    std::string_view reason;
};
// The count is part of the type and has to grow with each element added. While it is 0,
// is_known_unsupported returns false for any entry.
constexpr std::array<KnownUnsupported, 0> known_unsupported{};

bool is_known_unsupported(const json& entry) {
    std::string const pattern = entry["pattern"].dump();
    return std::ranges::any_of(
        known_unsupported, [&](const KnownUnsupported& known) { return known.pattern == pattern; });
}

// Entries that need the domain-to-ASCII conversion of a domain that is not ASCII, by their
// "pattern" and "inputs" as JSON text. lib/url does that through the system's ICU; on a system
// without it (Windows without icu.dll, as under Wine) such a host fails to parse with a clear
// error, so these entries are skipped there, and only there.
constexpr std::array<std::string_view, 3> needs_non_ascii_domains = {
    R"([{"hostname":"xn--caf-dma.com"}] [{"hostname":"café.com"}])",
    R"([{"hostname":"café.com"}] [{"hostname":"café.com"}])",
    R"(["http://🚲.com/"] ["http://🚲.com/"])",
};

// Asks the URL parser itself rather than testing for a platform. The bytes c3 a9 are é in UTF-8,
// written as escapes so that the encoding of the source plays no part.
bool converts_non_ascii_domains() {
    return url::parse("http://caf\xc3\xa9.example/").has_value();
}

TEST(UrlPatternConformance, EveryEntryOfTheConformanceData) {
    auto const loaded = conformance::load_data_file(URL_PATTERN_TEST_DATA);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    json const& data = *loaded;
    std::size_t passed = 0;
    std::size_t failed = 0;
    std::size_t skipped = 0;
    for (std::size_t index = 0; index < data.size(); ++index) {
        const json& entry = data[index];
        std::string const label =
            "entry " + std::to_string(index) + " pattern " + entry["pattern"].dump() +
            (entry.contains("inputs") ? " inputs " + entry["inputs"].dump() : std::string());
        // Joined with one space, the form in which needs_non_ascii_domains stores its elements.
        // The search compares whole strings, so other spacing or key order there would not match.
        std::string const arguments =
            entry["pattern"].dump() +
            (entry.contains("inputs") ? " " + entry["inputs"].dump() : std::string());
        if (!converts_non_ascii_domains() &&
            std::ranges::find(needs_non_ascii_domains, arguments) !=
                needs_non_ascii_domains.end()) {
            ++skipped;
            std::cout << "skipped " << label
                      << ": this system cannot convert a domain that is not ASCII\n";
            continue;
        }
        Outcome const outcome = run_entry(entry);
        switch (outcome.kind) {
        case Outcome::Kind::Passed:
            ++passed;
            break;
        case Outcome::Kind::Failed:
            ++failed;
            // ADD_FAILURE is not fatal, so the loop goes on and one run reports all failing
            // entries.
            ADD_FAILURE() << label << ": " << outcome.detail;
            break;
        case Outcome::Kind::Skipped:
            if (!is_known_unsupported(entry)) {
                ++failed;
                ADD_FAILURE() << label << ": reported Unsupported (" << outcome.detail
                              << "), and the entry is not one of the known unsupported ones";
                break;
            }
            ++skipped;
            std::cout << "skipped " << label << ": " << outcome.detail << "\n";
            break;
        }
    }
    // Each entry raises exactly one counter, so the three add up to data.size(). An Unsupported
    // entry that is not listed is among the failed ones.
    std::cout << "urlpatterntestdata.json: " << passed << " passed, " << failed << " failed, "
              << skipped << " skipped\n";
}

} // namespace
