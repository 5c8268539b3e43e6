#include "src/title_bar_script.h"

#include <cstddef>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace tarnwick {
namespace {

std::string read_source_script() {
    const std::string path = std::string(TARNWICK_SOURCE_DIR) + "/ui/titlebar.js";
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot open " << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TitleBarScript, IsTheSourceFileByteForByte) {
    const std::string file = read_source_script();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(title_bar_script(), file);
}

TEST(TitleBarScript, EveryLineEndsInCrLf) {
    const std::string_view script = title_bar_script();
    ASSERT_FALSE(script.empty());
    EXPECT_TRUE(script.ends_with("\r\n"));

    std::size_t line = 1;
    for (std::size_t at = 0; at < script.size(); ++at) {
        if (script[at] == '\n') {
            EXPECT_TRUE(at > 0 && script[at - 1] == '\r') << "bare LF ends line " << line;
            ++line;
        } else if (script[at] == '\r') {
            EXPECT_TRUE(at + 1 < script.size() && script[at + 1] == '\n')
                << "bare CR in line " << line;
        }
    }
}

// The shell defines the bridge under the name in page_command_bridge_global; the script must
// send its commands through the same global.
TEST(TitleBarScript, SendsThroughTheBridgeThatTheShellDefines) {
    const std::string_view script = title_bar_script();
    const std::string lookup = "window." + std::string(page_command_bridge_global) + ";";
    EXPECT_NE(script.find(lookup), std::string_view::npos) << lookup;
    EXPECT_NE(script.find("invoke(\"plugin:window|\" + name)"), std::string_view::npos);
}

} // namespace
} // namespace tarnwick
