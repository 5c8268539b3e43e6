// The system's error texts, run under Wine (or on Windows).

#include "lib/win32/text.h"

#include <gtest/gtest.h>
#include <string_view>
#include <windows.h>

namespace win32_text {
namespace {

TEST(SystemErrorText, IsTheSystemsMessageWithTheCode) {
    // The wording is the system's own (Windows and Wine say it differently).
    const auto known = system_error_text(ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(known.ends_with(" (os error 2)")) << known;
    EXPECT_GT(known.size(), std::string_view(" (os error 2)").size());
    EXPECT_FALSE(known.starts_with("unknown error")) << known;
    EXPECT_EQ(system_error_text(0x2000FFFFUL), "unknown error (os error 536936447)");
}

} // namespace
} // namespace win32_text
