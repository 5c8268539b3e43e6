// Matching speed of lib/url_pattern: URLs against the program's pattern, the constructor string
// "http://127.0.0.1:*/*" with search, hash and a bare pathname defaulted to "*", in ns per match.
// Each URL string goes through the URL parser first, as the program's check does; the record
// variant isolates the eight component matches.

#include "lib/url_pattern/url_pattern.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

url_pattern::UrlPattern program_pattern() {
    auto init = url_pattern::parse_constructor_string("http://127.0.0.1:*/*");
    if (!init)
        std::abort();
    // A std::string is assigned rather than a literal: g++ 12 at -O3 reports a false -Wrestrict
    // for assigning a literal to an optional string
    // (https://gcc.gnu.org/bugzilla/show_bug.cgi?id=105651).
    std::string const wildcard(1, '*');
    if (init->search.value_or("").empty())
        init->search = wildcard;
    if (init->hash.value_or("").empty())
        init->hash = wildcard;
    if (init->pathname.value_or("").empty() || init->pathname == "/")
        init->pathname = wildcard;
    auto pattern = url_pattern::UrlPattern::create(*init, url_pattern::IgnoreCase::No);
    if (!pattern)
        std::abort();
    return std::move(*pattern);
}

const std::vector<std::string>& urls() {
    static const std::vector<std::string> list = {
        "http://127.0.0.1:7777/",
        "http://127.0.0.1:8080/a/b?q=1#x",
        "http://127.0.0.1/app/settings/window?tab=display&lang=en#section-3",
        "http://localhost:7777/",
        "https://127.0.0.1:7777/",
        "http://127.0.0.1.evil.example/",
        "http://[::1]:7777/",
    };
    return list;
}

void bench_url_pattern_test_string(benchmark::State& state) {
    auto const pattern = program_pattern();
    const std::string& url = urls()[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state)
        benchmark::DoNotOptimize(pattern.test(url));
    state.SetLabel(url);
}
BENCHMARK(bench_url_pattern_test_string)->DenseRange(0, 6);

void bench_url_pattern_test_record(benchmark::State& state) {
    auto const pattern = program_pattern();
    const std::string& url = urls()[static_cast<std::size_t>(state.range(0))];
    auto const record = url::parse(url);
    if (!record)
        std::abort();
    for (auto _ : state)
        benchmark::DoNotOptimize(pattern.test(*record));
    state.SetLabel(url);
}
BENCHMARK(bench_url_pattern_test_record)->DenseRange(0, 2);

void bench_url_pattern_exec(benchmark::State& state) {
    auto const pattern = program_pattern();
    for (auto _ : state)
        benchmark::DoNotOptimize(pattern.exec("http://127.0.0.1:8080/a/b?q=1#x"));
}
BENCHMARK(bench_url_pattern_exec);

void bench_url_pattern_compile(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(program_pattern());
}
BENCHMARK(bench_url_pattern_compile);

} // namespace

BENCHMARK_MAIN();
