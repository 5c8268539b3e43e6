// lib/url on Windows, where domains that are not ASCII go through the system's icu.dll.

#include "lib/url/url.h"
#include "tests/support/result_matchers.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace url {
namespace {

using test_support::ErrorIs;
using test_support::IsOk;

TEST(UrlOnWindows, AsciiHostsNeedNoIcu) {
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"http://127.0.0.1:7777", "http://127.0.0.1:7777/"},
        {"http://127.0.0.1:80", "http://127.0.0.1/"},
        {"HTTP://Example.COM/a/../b", "http://example.com/b"},
        {"http://xn--caf-dma.example/", "http://xn--caf-dma.example/"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.input);
        const auto parsed = parse(test.input);
        ASSERT_THAT(parsed, IsOk());
        EXPECT_EQ(parsed->serialize(), test.expected);
    }
}

TEST(UrlOnWindows, AHostThatIsNotAsciiUsesIcuDllOrFailsClearlyWithout) {
    const auto parsed = parse("http://caf\xc3\xa9.example/");
    const HMODULE icu = ::LoadLibraryExW(L"icu.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (icu != nullptr) {
        ::FreeLibrary(icu);
        ASSERT_THAT(parsed, IsOk());
        EXPECT_EQ(parsed->serialize(), "http://xn--caf-dma.example/");
    } else {
        ASSERT_FALSE(parsed.has_value());
        EXPECT_THAT(
            parsed,
            ErrorIs("domain-to-ASCII: a domain that is not ASCII needs the system's ICU (icu.dll), "
                    "which this system does not have"));
    }
}

} // namespace
} // namespace url
