#include "shell/core/dropped_addresses.h"
#include "tests/shell/core/dropped_addresses_cases.h"

#include <gtest/gtest.h>
#include <string>

namespace shell {
namespace {

TEST(DroppedAddressesTest, EveryLineButTheFilesAddressesIsBlankedInPlace) {
    for (const auto& each : testing::dropped_addresses_cases) {
        std::string text(each.dragged);
        blank_all_but_files(text);
        EXPECT_EQ(text, each.left) << "dragged: " << each.dragged;
    }
}

TEST(DroppedAddressesTest, AFileAddressIsOneOfTheFileSchemeInAnyCase) {
    EXPECT_TRUE(is_file_address("file:///etc/hostname"));
    EXPECT_TRUE(is_file_address(" File:relative "));
    EXPECT_FALSE(is_file_address("fil:///x"));
    EXPECT_FALSE(is_file_address("javascript:file:///x"));
    EXPECT_FALSE(is_file_address(""));
}

} // namespace
} // namespace shell
