// Runs every entry of the web-platform-tests URL data (tests/data/urltestdata.json and
// tests/data/toascii.json) against the parser, the way the upstream harness does, and prints how
// many entries passed.

#include "lib/url/url.h"
#include "tests/support/conformance_data.h"

#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

const std::string data_dir = TARNWICK_URL_TEST_DATA_DIR;

struct Tally {
    int passed = 0;
    int failed = 0;
    int skipped = 0;
};

void print_tally(const std::string& file, const Tally& tally) {
    std::cout << file << ": " << tally.passed << " passed, " << tally.failed << " failed, "
              << tally.skipped << " skipped\n";
}

// Compares one URL API getter with the expected value, collecting a line per mismatch.
void compare(std::vector<std::string>& mismatches, const char* getter, const std::string& actual,
             const nlohmann::json& entry) {
    if (!entry.contains(getter))
        return;
    auto expected = entry.at(getter).get<std::string>();
    if (actual != expected)
        mismatches.push_back(std::string(getter) + ": got \"" + actual + "\", expected \"" +
                             expected + "\"");
}

// Returns the mismatches of one urltestdata.json entry; empty when the entry passes.
std::vector<std::string> run_url_entry(const nlohmann::json& entry) {
    std::vector<std::string> mismatches;
    auto input = entry.at("input").get<std::string>();
    bool expect_failure = entry.value("failure", false);

    // The harness constructs URL(input, base): a base that does not parse throws as well.
    std::expected<url::URL, url::ParseError> result =
        std::unexpected(url::ParseError{"base URL did not parse"});
    if (entry.at("base").is_null()) {
        result = url::parse(input);
    } else {
        auto base = url::parse(entry.at("base").get<std::string>());
        if (base)
            result = url::parse(input, &*base);
    }

    if (expect_failure) {
        if (result)
            mismatches.push_back("expected failure, got \"" + result->href() + "\"");
        return mismatches;
    }
    if (!result) {
        mismatches.push_back("expected success, got failure: " + result.error().message);
        return mismatches;
    }
    const url::URL& url = *result;
    compare(mismatches, "href", url.href(), entry);
    compare(mismatches, "origin", url.serialized_origin(), entry);
    compare(mismatches, "protocol", url.protocol(), entry);
    compare(mismatches, "username", url.username, entry);
    compare(mismatches, "password", url.password, entry);
    compare(mismatches, "host", url.serialized_host(), entry);
    compare(mismatches, "hostname", url.hostname(), entry);
    compare(mismatches, "port", url.serialized_port(), entry);
    compare(mismatches, "pathname", url.pathname(), entry);
    compare(mismatches, "search", url.search(), entry);
    compare(mismatches, "hash", url.hash(), entry);
    return mismatches;
}

// Returns the mismatches of one toascii.json entry, run as the upstream harness's URL form:
// parse "https://" + input + "/x" and compare host, hostname, pathname and href.
std::vector<std::string> run_toascii_entry(const nlohmann::json& entry) {
    std::vector<std::string> mismatches;
    auto input = entry.at("input").get<std::string>();
    auto result = url::parse("https://" + input + "/x");
    if (entry.at("output").is_null()) {
        if (result)
            mismatches.push_back("expected failure, got host \"" + result->serialized_host() +
                                 "\"");
        return mismatches;
    }
    auto output = entry.at("output").get<std::string>();
    if (!result) {
        mismatches.push_back("expected \"" + output + "\", got failure: " + result.error().message);
        return mismatches;
    }
    nlohmann::json expected = {{"host", output},
                               {"hostname", output},
                               {"pathname", "/x"},
                               {"href", "https://" + output + "/x"}};
    compare(mismatches, "host", result->serialized_host(), expected);
    compare(mismatches, "hostname", result->hostname(), expected);
    compare(mismatches, "pathname", result->pathname(), expected);
    compare(mismatches, "href", result->href(), expected);
    return mismatches;
}

// Entries that need a newer IDNA mapping table than the one of the installed ICU. ICU 72 (the
// version Debian 12 ships) implements UTS #46 for Unicode 15.0; the data file follows the table
// of Unicode 15.1 and later, which maps U+1E9E to U+00DF instead of "ss", maps U+2183, U+04C0 and
// U+2F868 where it used to disallow them, and ignores U+180E and U+206B. Such an entry still
// runs: it counts as passed if it passes (for example with a newer ICU) and as skipped otherwise.
struct KnownDifference {
    std::string_view input;
    std::string_view reason;
};
constexpr std::string_view newer_idna_table =
    "needs the IDNA mapping table of Unicode 15.1 or later";
constexpr KnownDifference toascii_known_differences[] = {
    {"look\u180Eout.net", newer_idna_table}, {"look\u206Bout.net", newer_idna_table},
    {"\u04C0.com", newer_idna_table},        {"\U0002F868.com", newer_idna_table},
    {"\u2183.com", newer_idna_table},        {"\u1E9E.com", newer_idna_table},
    {"\u1E9E.foo.com", newer_idna_table},
};

std::optional<std::string_view> known_difference(const std::string& file,
                                                 const nlohmann::json& entry) {
    if (file != "toascii.json")
        return std::nullopt;
    // The table spells its inputs with universal character names so that invisible code points
    // stay readable.
    for (const auto& difference : toascii_known_differences) {
        if (entry.at("input").get<std::string>() == difference.input)
            return difference.reason;
    }
    return std::nullopt;
}

template <typename RunEntry>
void run_file(const std::string& file, RunEntry run_entry) {
    auto data = conformance::load_data_file(data_dir + "/" + file);
    ASSERT_TRUE(data.has_value()) << data.error();
    Tally tally;
    // String items are comments of the data file, not entries.
    for (const auto& entry : *data) {
        if (!entry.is_object())
            continue;
        auto mismatches = run_entry(entry);
        if (mismatches.empty()) {
            ++tally.passed;
            continue;
        }
        if (auto reason = known_difference(file, entry)) {
            ++tally.skipped;
            std::cout << file << ": skipped " << entry.at("input").dump() << ": " << *reason
                      << "\n";
            continue;
        }
        ++tally.failed;
        std::string report;
        for (const auto& mismatch : mismatches)
            report += "\n  " + mismatch;
        ADD_FAILURE() << file << " entry " << entry.dump() << report;
    }
    print_tally(file, tally);
    // A data file that yields no entry would make this test pass without checking anything.
    EXPECT_GT(tally.passed + tally.failed, 0) << file << " has no entries";
}

TEST(UrlConformance, EveryUrlTestDataEntry) {
    run_file("urltestdata.json", run_url_entry);
}

TEST(UrlConformance, EveryToAsciiEntry) {
    run_file("toascii.json", run_toascii_entry);
}

} // namespace
