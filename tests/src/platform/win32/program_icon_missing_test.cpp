// An executable without the icon group (this test program) has no default window icon, and that
// is no failure.

#include "src/platform/program_icon.h"

#include <gtest/gtest.h>

namespace tarnwick::platform {
namespace {

TEST(ProgramIcon, AnExecutableWithoutTheIconGroupHasNone) {
    EXPECT_FALSE(load_program_icon(32, 32));
}

} // namespace
} // namespace tarnwick::platform
