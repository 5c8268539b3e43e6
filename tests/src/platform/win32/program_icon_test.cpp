// The default window icon, loaded from the icon group linked into this executable (the program's
// own resources, compiled by windres), as the Windows program loads it.

#include "lib/ico/ico.h"
#include "src/platform/program_icon.h"
#include "tests/support/result_matchers.h"

#include <gtest/gtest.h>
#include <span>
#include <windows.h>

namespace tarnwick::platform {
namespace {

using test_support::IsOk;

// The bytes of the group's image that the system picks for the size.
std::span<const std::uint8_t> icon_image_for(int size) {
    const HMODULE self = ::GetModuleHandleW(nullptr);
    const HRSRC group =
        ::FindResourceW(self, MAKEINTRESOURCEW(program_icon_group_id), RT_GROUP_ICON);
    if (group == nullptr) {
        return {};
    }
    auto* directory = static_cast<BYTE*>(::LockResource(::LoadResource(self, group)));
    const int id = ::LookupIconIdFromDirectoryEx(directory, TRUE, size, size, LR_DEFAULTCOLOR);
    const HRSRC image = ::FindResourceW(self, MAKEINTRESOURCEW(id), RT_ICON);
    if (image == nullptr) {
        return {};
    }
    return {static_cast<const std::uint8_t*>(::LockResource(::LoadResource(self, image))),
            ::SizeofResource(self, image)};
}

TEST(ProgramIcon, TheGroupsBitmapsAreLoadedPixelForPixel) {
    for (const std::uint32_t size : {16u, 32u, 48u}) {
        SCOPED_TRACE(size);
        const auto stored = ico::decode_bitmap(icon_image_for(static_cast<int>(size)));
        ASSERT_THAT(stored, IsOk());
        ASSERT_EQ(stored->width, size);
        const auto loaded = load_program_icon(size, size);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->width, size);
        EXPECT_EQ(loaded->height, size);
        EXPECT_EQ(loaded->rgba, stored->pixels);
    }
}

TEST(ProgramIcon, SizesTheGroupDoesNotHoldAreScaledByTheSystem) {
    for (const std::uint32_t size : {24u, 64u, 256u}) {
        SCOPED_TRACE(size);
        const auto loaded = load_program_icon(size, size);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->width, size);
        EXPECT_EQ(loaded->height, size);
        ASSERT_EQ(loaded->rgba.size(), std::size_t{size} * size * 4);
        // The artwork is opaque in its middle, whatever the size.
        const std::size_t middle = (std::size_t{size / 2} * size + size / 2) * 4;
        EXPECT_EQ(loaded->rgba[middle + 3], 0xFF);
    }
}

TEST(ProgramIcon, TheLargeIconSizeIsTheSystems) {
    const IconSize size = large_icon_size();
    EXPECT_EQ(size.width, ::GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(size.height, ::GetSystemMetrics(SM_CYICON));
    EXPECT_GT(size.width, 0);
}

TEST(ProgramIcon, SizesNoIconCanHaveGiveNone) {
    EXPECT_FALSE(load_program_icon(0, 32));
    EXPECT_FALSE(load_program_icon(32, 0));
}

} // namespace
} // namespace tarnwick::platform
