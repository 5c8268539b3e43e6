// Whether a response's Content-Security-Policy gives its document an opaque origin.
#include "shell/core/content_security.h"
#include "tests/shell/core/content_security_cases.h"

#include <gtest/gtest.h>
#include <string>

namespace shell {
namespace {

TEST(ContentSecurity, ASandboxWithoutAllowSameOriginMakesTheOriginOpaque) {
    for (const auto& each : testing::sandbox_cases) {
        SCOPED_TRACE(std::string(each.header));
        EXPECT_EQ(sandboxes_origin(each.header), each.opaque);
    }
}

TEST(ContentSecurity, ASandboxWithBytesOutsideAsciiStillCounts) {
    EXPECT_TRUE(sandboxes_origin("sandbox allow-scripts \xc3\xa9"));
    EXPECT_TRUE(sandboxes_origin("sandbox allow-same-origin\xc3\xa9"));
    EXPECT_TRUE(sandboxes_origin("script-src \xc3\xa9; sandbox"));
}

} // namespace
} // namespace shell
