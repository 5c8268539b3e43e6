// libFuzzer target of lib/url_pattern. The input is a pattern, optionally followed by a newline and
// a URL to match against it. The pattern is compiled as a constructor string without a base URL,
// as one with a base URL, and as a pathname pattern, so that inputs without a protocol still reach
// the pattern parser and the regular-expression translator. Nothing may crash or hang, and test()
// must agree with exec().

#include "lib/url_pattern/url_pattern.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(const std::expected<url_pattern::UrlPattern, url_pattern::Error>& pattern,
           std::string_view url) {
    if (!pattern)
        return;
    bool const tested = pattern->test(url);
    auto const result = pattern->exec(url);
    if (tested != result.has_value())
        std::abort();
    url_pattern::Init input;
    input.pathname = std::string(url);
    if (pattern->test(input) != pattern->exec(input).has_value())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    std::size_t const newline = text.find('\n');
    std::string_view const pattern = text.substr(0, newline);
    std::string_view const url =
        newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
    auto const ignore_case =
        size % 2 == 0 ? url_pattern::IgnoreCase::No : url_pattern::IgnoreCase::Yes;

    check(url_pattern::UrlPattern::create(pattern, std::nullopt, ignore_case), url);
    check(url_pattern::UrlPattern::create(pattern, "https://example.com/base/", ignore_case), url);
    url_pattern::Init init;
    init.pathname = std::string(pattern);
    check(url_pattern::UrlPattern::create(init, ignore_case), url);
    return 0;
}
