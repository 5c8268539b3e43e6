#include "shell/gtk/page_bridge.h"

#include <gtest/gtest.h>

namespace shell::gtk {
namespace {

// The global's name is written into the bridge's script text, so only plain identifiers pass.
TEST(PageBridgeScript, DefinesTheNamedGlobalAndRefusesNamesThatAreNotIdentifiers) {
    const auto script = page_bridge::page_script("__APP_BRIDGE__");
    ASSERT_TRUE(script.has_value());
    EXPECT_NE(script->find("\"__APP_BRIDGE__\""), std::string::npos);

    for (const char* name : {"", "1bridge", "a-b", "x\"); alert(1); (\"", "a b", "é", "a.b"}) {
        SCOPED_TRACE(name);
        const auto refused = page_bridge::page_script(name);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().message, std::string("the page bridge's global \"") + name +
                                               "\" is not a plain script identifier");
    }
    EXPECT_TRUE(page_bridge::page_script("$_x9").has_value());
}

} // namespace
} // namespace shell::gtk
