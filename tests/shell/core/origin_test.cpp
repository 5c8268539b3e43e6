#include "shell/core/origin.h"

#include <gtest/gtest.h>
#include <string>

namespace shell {
namespace {

TEST(SameOrigin, SameSchemeHostAndPort) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"http://127.0.0.1:7777/", "http://127.0.0.1:7777/other?query#part", true},
        {"http://127.0.0.1:7777/", "http://127.0.0.1:7778/", false},
        {"http://127.0.0.1:7777/", "https://127.0.0.1:7777/", false},
        {"http://127.0.0.1:7777/", "http://localhost:7777/", false},
        // The default port is the port; a host's case and its percent-encoding are not news.
        {"http://127.0.0.1/", "http://127.0.0.1:80/", true},
        {"http://Example.COM/", "http://example.com/", true},
        {"http://user:secret@127.0.0.1:7777/", "http://127.0.0.1:7777/", true},
        // The program's own scheme, which the URL standard does not know.
        {"app-assets://localhost/index.html", "app-assets://localhost/other", true},
        {"app-assets://localhost/", "other-assets://localhost/", false},
        // Addresses without a host are of no origin.
        {"about:blank", "about:blank", false},
        {"data:text/html,x", "data:text/html,x", false},
        {"javascript:1", "javascript:1", false},
        {"not an address", "not an address", false},
        {"", "http://127.0.0.1/", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.a) + " / " + test.b);
        EXPECT_EQ(same_origin(test.a, test.b), test.same);
        EXPECT_EQ(same_origin(test.b, test.a), test.same);
    }
}

} // namespace
} // namespace shell
