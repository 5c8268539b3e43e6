// Parsing speed of lib/url: every input of the URL conformance data (relative to its base URL,
// which is parsed once beforehand), one parse per benchmark iteration, so the reported time is the
// time of one parse. The program's own kind of URL is measured on its own as well.

#include "lib/url/url.h"
#include "tests/support/conformance_data.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Case {
    std::string input;
    std::optional<url::URL> base;
};

// The entries whose base parses; those without a base parse on their own.
const std::vector<Case>& conformance_cases() {
    static const std::vector<Case> cases = [] {
        auto data = conformance::load_data_file(std::string(TARNWICK_URL_TEST_DATA_DIR) +
                                                "/urltestdata.json");
        if (!data) {
            std::cerr << data.error() << "\n";
            std::abort();
        }
        std::vector<Case> result;
        for (const auto& entry : *data) {
            if (!entry.is_object())
                continue;
            Case c{entry.at("input").get<std::string>(), std::nullopt};
            if (entry.at("base").is_string()) {
                auto base = url::parse(entry.at("base").get<std::string>());
                if (!base)
                    continue;
                c.base = std::move(*base);
            }
            result.push_back(std::move(c));
        }
        return result;
    }();
    return cases;
}

void bench_url_parse_conformance_inputs(benchmark::State& state) {
    const auto& cases = conformance_cases();
    std::size_t index = 0;
    for (auto _ : state) {
        const Case& c = cases[index];
        auto result = url::parse(c.input, c.base ? &*c.base : nullptr);
        benchmark::DoNotOptimize(result);
        index = index + 1 == cases.size() ? 0 : index + 1;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::to_string(cases.size()) + " inputs, round robin");
}
BENCHMARK(bench_url_parse_conformance_inputs);

void bench_url_parse_conformance_inputs_and_serialize(benchmark::State& state) {
    const auto& cases = conformance_cases();
    std::size_t index = 0;
    for (auto _ : state) {
        const Case& c = cases[index];
        auto result = url::parse(c.input, c.base ? &*c.base : nullptr);
        if (result) {
            auto href = result->href();
            benchmark::DoNotOptimize(href);
        }
        index = index + 1 == cases.size() ? 0 : index + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bench_url_parse_conformance_inputs_and_serialize);

void bench_url_parse_loopback_page_url(benchmark::State& state) {
    const std::string input = "http://127.0.0.1:7777/app/page.html?q=1#top";
    for (auto _ : state) {
        auto result = url::parse(input);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bench_url_parse_loopback_page_url);

void bench_url_parse_international_domain_url(benchmark::State& state) {
    const std::string input = "https://B\xC3\xBC"
                              "cher.example/\xE2\x99\xA5";
    for (auto _ : state) {
        auto result = url::parse(input);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bench_url_parse_international_domain_url);

} // namespace

BENCHMARK_MAIN();
